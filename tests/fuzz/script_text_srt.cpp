// SRT and WebVTT text, any bytes, read by the rules of each.
#include "script/subtitle_readers.hpp"
#include "script_text_grid_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const auto syntax : {dubdesk::SubtitleSyntax::Srt, dubdesk::SubtitleSyntax::WebVtt}) {
    dubdesk::fuzz::check_script_text(data, size, [syntax](std::string_view text, auto& cleaned) {
      return dubdesk::read_srt_vtt(text, syntax, cleaned);
    });
  }
  return 0;
}
