#pragma once
// The failures of tool runs and the short form of the tool's error output they carry.
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error.hpp"

namespace dubdesk {

// The last `n` lines of the text that are not empty or white space only, each unchanged,
// joined with " · "; empty when no line is left.
std::string stderr_tail(std::string_view text, std::size_t n);

// "ffmpeg.failed" with "detail" = the tail of six lines of the error output.
AppError error_ffmpeg_failed(std::string_view text);

// "ffmpeg.spawn" with "detail" = the system's reason the tool did not start.
AppError error_ffmpeg_spawn(const std::error_code& ec);

}  // namespace dubdesk
