#pragma once
// Subtitle extraction is one kind of job for the runs of every project, so a new
// extraction, or extract_subtitles_cancel, stops a running one.
#include <string_view>

namespace dubdesk {

inline constexpr std::string_view kSubtitleJob = "subtitles";

}  // namespace dubdesk
