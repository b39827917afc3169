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

// A picture of `seconds` whose stereo sound (a tone on the left, another on the right, both
// gliding so that no two spans look alike) starts `offset` seconds after the picture, or
// before it when negative.
inline void make_offset_film(const std::filesystem::path& tool, const std::filesystem::path& file,
                             double seconds, double offset) {
  std::filesystem::create_directories(file.parent_path());
  const std::string d = std::to_string(seconds);
  Args args = {"-y"};
  if (offset < 0) args.insert(args.end(), {"-itsoffset", std::to_string(-offset)});
  args.insert(args.end(), {"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=25:d=" + d});
  if (offset > 0) args.insert(args.end(), {"-itsoffset", std::to_string(offset)});
  args.insert(args.end(), {"-f", "lavfi", "-i",
                           "aevalsrc=0.4*sin(2*PI*(300+200*t)*t)|0.3*sin(2*PI*(2500-300*t)*t):s=48000:d=" + d,
                           "-c:v", "libx264", "-c:a", "aac", "-b:a", "256k", file.string()});
  ASSERT_TRUE(FfmpegRun(tool, args).run()) << file;
}

// A separated stem as the separation writes it: stereo 24-bit FLAC at 48 kHz (unless
// `rate` says otherwise), a tone of `hz` for `seconds`.
inline void make_stem(const std::filesystem::path& tool, const std::filesystem::path& file,
                      double seconds, int hz, int rate = 48000) {
  std::filesystem::create_directories(file.parent_path());
  ASSERT_TRUE(FfmpegRun(tool, {"-y", "-f", "lavfi", "-i",
                               "sine=f=" + std::to_string(hz) + ":r=" + std::to_string(rate) +
                                   ":d=" + std::to_string(seconds),
                               "-ac", "2", "-c:a", "flac", "-sample_fmt", "s32",
                               "-bits_per_raw_sample", "24", file.string()})
                  .run())
      << file;
}

}  // namespace dubdesk::testing
