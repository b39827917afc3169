// SRT and WebVTT text, any bytes.
#include "script/subtitle_readers.hpp"
#include "script_text_grid_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return dubdesk::fuzz::check_script_text(data, size, [](std::string_view text, auto& cleaned) {
    return dubdesk::read_srt_vtt(text, cleaned);
  });
}
