// Any text as delimited text. Without quotes nothing is lost or added: the fields joined
// again by the delimiter and the rows by line feeds give the text back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/sheets/read_delimited.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dubdesk;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const char delimiter = sniff_delimiter(text);
  const ScriptRows rows = read_delimited(text, std::nullopt);
  if (text.find('"') != std::string_view::npos) return 0;
  std::string joined;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].empty()) __builtin_trap();
    for (std::size_t f = 0; f < rows[r].size(); ++f) {
      if (f > 0) joined += delimiter;
      joined += rows[r][f];
    }
    if (r + 1 < rows.size() || text.ends_with('\n')) joined += '\n';
  }
  if (joined != text) __builtin_trap();
  return 0;
}
