#pragma once
// The picture lane's stills: frames of the project's "picture.mp4" at given times, each
// read by a run of its own that seeks its input, so the tool decodes from the key frame
// before the time and every still is a whole frame.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// The most stills one call takes.
inline constexpr std::size_t kMaxStills = 100;
// The tallest still, in pixels.
inline constexpr std::int64_t kMaxStillHeight = 1080;

// The tool's arguments for the frame shown at `seconds`, scaled to `height` pixels (the
// width as the picture's aspect gives, made even), as RGBA bytes on its output.
Args still_args(const std::filesystem::path& picture, double seconds, std::int64_t height);

// The body of picture_stills: the stills at `times`, in their order, one after another,
// each width × height RGBA pixels row by row (the width is the body's size ÷ (stills ×
// height × 4)); empty without a picture. "request.invalid" for no times or more than
// kMaxStills, a negative time, or a height outside
// 1 … kMaxStillHeight; the errors of project_dir; "ffmpeg.missing" and the run's errors;
// "media.framesUnreadable" ("file": "picture.mp4") when a run fails or gives no whole
// frame of the first still's size.
Result<std::string> picture_stills(const Studio& studio, std::string_view id,
                                   const std::vector<double>& times, std::int64_t height);

}  // namespace dubdesk
