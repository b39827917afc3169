#pragma once
// Tiny films made by the real tool for the tests that read or convert them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"

namespace dubdesk::test {

inline const char* kSubripText =
    "1\n00:00:00,200 --> 00:00:00,900\nHello there.\n\n"
    "2\n00:00:01,000 --> 00:00:01,800\nGood night.\n";

// 2 s of 160×120 test picture at `rate` with a sine tone; `extra` goes before the output
// (filters, codecs). Fails the test when the tool refuses.
inline std::filesystem::path make_film(const std::filesystem::path& tool,
                                       const std::filesystem::path& file, const std::string& rate,
                                       Args extra = {}) {
  Args args = {"-y", "-loglevel", "error", "-f", "lavfi", "-i",
               "testsrc=size=160x120:duration=2:rate=" + rate, "-f", "lavfi", "-i",
               "sine=frequency=440:duration=2"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                           file.string()});
  auto made = FfmpegRun(tool, args).run();
  EXPECT_TRUE(made) << (made ? "" : error_text(made.error()));
  return file;
}

// A Matroska film with one English subrip track read from `srt`.
inline std::filesystem::path make_subtitled_film(const std::filesystem::path& tool,
                                                 const std::filesystem::path& file,
                                                 const std::filesystem::path& srt) {
  return make_film(tool, file, "25",
                   {"-i", srt.string(), "-map", "0:v", "-map", "1:a", "-map", "2:s",
                    "-metadata:s:s:0", "language=eng", "-c:s", "srt"});
}

}  // namespace dubdesk::test
