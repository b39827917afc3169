#pragma once
// The small picture a roles package carries: the film's picture re-encoded with its
// shorter side at most 540 pixels, H.264 with a keyframe every 12 frames, and the source's
// first sound as AAC at 48 kHz when the bed goes along, else no sound.
#include <cstdint>
#include <filesystem>

#include "core/error.hpp"
#include "core/job/job.hpp"
#include "ffmpeg/ffmpeg_run.hpp"

namespace dubdesk {

struct PackagePictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PackagePictureSize&) const = default;
};

// Scaled so that the shorter side is at most 540 (never enlarged), each side even and at
// least 2.
PackagePictureSize package_picture_size(std::uint32_t width, std::uint32_t height);

// The tool's arguments after its progress channel: the source's first picture (and first
// sound, when there is one, with the bed), scaled and encoded into the output.
Args proxy_arguments(const std::filesystem::path& source, const std::filesystem::path& output,
                     PackagePictureSize size, bool bed);

// Runs the tool with the arguments and reports ("proxy", 0.95 × the share of `duration`
// seconds written, a duration under 1 ms counting as 1 ms) at every "out_time_us" line.
// "ffmpeg.spawn", "io" and "ffmpeg.failed" as the runner gives them.
Status encode_proxy(const std::filesystem::path& tool, Args args, double duration,
                    const ProgressSink& report);

// Probes the source (its failure is the failure) and encodes its proxy into the output,
// which the caller made and removes.
Status make_proxy_picture(const std::filesystem::path& tool, const std::filesystem::path& source,
                          const std::filesystem::path& output, bool bed, const ProgressSink& report);

}  // namespace dubdesk
