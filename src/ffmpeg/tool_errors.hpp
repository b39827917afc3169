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

// The detail of a failed run: the tail of `n` lines. On its way out the tool prints the
// closing statistics of its encoders and filters, which can push the cause out of the
// tail; so when an earlier line ends in the system's text for an error ("…: No space left
// on device") and the tail holds none, the first such line leads, joined with " · ".
std::string failure_detail(std::string_view text, std::size_t n);

// "ffmpeg.failed" with the detail.
AppError error_ffmpeg_failed(std::string_view detail);

// "ffmpeg.spawn" with "detail" = the system's reason the tool did not start.
AppError error_ffmpeg_spawn(const std::error_code& ec);

}  // namespace dubdesk
