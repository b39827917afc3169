#pragma once
// The stand-in picture of a project without a proxy: "clock.mp4", black 16 × 16 frames of
// the film's length and rate, which the player runs in place of the picture.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/error.hpp"
#include "ffmpeg/ffmpeg_run.hpp"

namespace dubdesk {

// The tool's arguments that render `frames` frames (at least one) at `fps` into `output`,
// with a group of pictures of two seconds of frames (at least one).
Args clock_video_args(double fps, std::uint64_t frames, const std::filesystem::path& output);

// Renders into a temporary file of its own in the folder and moves it to "clock.mp4"
// unless a concurrent render got there first (then its file stays and this one goes).
// "project.timeline" with the failure's text when the render or the move fails.
Status make_clock_video(const std::filesystem::path& tool, const std::filesystem::path& folder,
                        double fps, std::uint64_t frames);

}  // namespace dubdesk
