// Plain text with times and speaker labels, any bytes.
#include "script/timed_lines.hpp"
#include "script_text_grid_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return dubdesk::fuzz::check_script_text(data, size, [](std::string_view text, auto&) {
    return dubdesk::read_timed_lines(text);
  });
}
