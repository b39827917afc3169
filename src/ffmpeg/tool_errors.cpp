#include "ffmpeg/tool_errors.hpp"

#include <algorithm>
#include <vector>

#include "core/utf8_text.hpp"
#include "ffmpeg/text_lines.hpp"

namespace dubdesk {

std::string stderr_tail(std::string_view text, std::size_t n) {
  const std::vector<std::string_view> lines = text_lines(text);
  std::vector<std::string_view> kept;  // from the last line upwards
  for (auto line = lines.rbegin(); line != lines.rend() && kept.size() < n; ++line) {
    if (!is_blank(*line)) kept.push_back(*line);
  }
  std::string tail;
  for (auto line = kept.rbegin(); line != kept.rend(); ++line) {
    if (!tail.empty()) tail += " \u00B7 ";
    tail.append(*line);
  }
  return tail;
}

AppError error_ffmpeg_failed(std::string_view text) {
  return error_new(ErrorCode::FfmpegFailed).with_detail(stderr_tail(text, 6));
}

AppError error_ffmpeg_spawn(const std::error_code& ec) {
  return error_new(ErrorCode::FfmpegSpawn).with_detail(ec);
}

}  // namespace dubdesk
