#pragma once
// Small media files made by the real tool for the tests: cue WAVs of an exact length and
// pictures with or without sound.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "ffmpeg/ffmpeg_run.hpp"

namespace dubdesk::testing {

// A 48 kHz 24-bit mono WAV of exactly `samples` frames of silence.
inline void make_cue_wav(const std::filesystem::path& tool, const std::filesystem::path& file,
                         std::int64_t samples) {
  std::filesystem::create_directories(file.parent_path());
  const auto made = FfmpegRun(tool, {"-y", "-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono",
                                     "-af", "atrim=end_sample=" + std::to_string(samples), "-c:a",
                                     "pcm_s24le", file.string()})
                        .run();
  ASSERT_TRUE(made) << file;
}

// One second of a tiny grey picture, with a stereo tone when `sound`.
inline void make_picture(const std::filesystem::path& tool, const std::filesystem::path& file,
                         bool sound) {
  std::filesystem::create_directories(file.parent_path());
  Args args = {"-y", "-f", "lavfi", "-i", "color=c=gray:s=64x36:r=25:d=1"};
  if (sound) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=1", "-c:a", "aac",
                             "-shortest"});
  }
  args.insert(args.end(), {"-c:v", "libx264", file.string()});
  ASSERT_TRUE(FfmpegRun(tool, args).run()) << file;
}

}  // namespace dubdesk::testing
