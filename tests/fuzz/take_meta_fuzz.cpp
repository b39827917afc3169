// Any text handed to the take metadata reader must be refused with a positioned message,
// or give a record whose written text reads back to the same record and the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "takes/take_meta_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dubdesk;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = take_meta_from_json(text);
  if (!read) {
    if (read.error().line == 0 || read.error().message.empty()) __builtin_trap();
    return 0;
  }
  for (const JsonLayout layout : {JsonLayout::Compact, JsonLayout::Pretty}) {
    const auto written = take_meta_text(*read, layout);
    if (!written) __builtin_trap();
    const auto again = take_meta_from_json(*written);
    if (!again || !(*again == *read)) {
      // A float written as its shortest text reads back as the same float; NaN is never
      // read, so equality must hold.
      __builtin_trap();
    }
    const auto rewritten = take_meta_text(*again, layout);
    if (!rewritten || *rewritten != *written) __builtin_trap();
  }
  return 0;
}
