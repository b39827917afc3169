// A request head and a Range value from the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media/byte_range.hpp"
#include "media/http_head.hpp"

// Refused input is a normal outcome; the process aborts only when something accepted breaks a
// rule.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto head = dubdesk::parse_request_head(bytes)) {
    if (head->method.empty() || head->target.empty()) std::abort();
    for (const auto& [name, value] : head->headers) {
      if (name.empty() || value.find_first_of("\r\n") != std::string_view::npos) std::abort();
    }
    (void)dubdesk::closes_after_reply(*head);
  }
  // Sizes grow with the input: 10 bytes stand for a file of 370, whose last valid position is 369.
  // Empty input gives size 0, where any accepted range aborts.
  const std::uint64_t file_size = size * 37;
  if (const auto range = dubdesk::parse_range(bytes, file_size)) {
    if (range->first > range->last || range->last >= file_size) std::abort();
  }
  return 0;
}
