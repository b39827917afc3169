// Stretches of a project's reference track as raw float samples, through the dispatcher.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/json/reader.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "import/commands.hpp"
#include "import/reference_audio.hpp"
#include "library/studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using testing::InvokeHarness;
using testing::reply_json;

// The third argument is the end of the stretch, while -t takes a length: 12.25 - 10 gives "2.250".
// Both -ss and -t stand before -i, so they limit what is read from the input. The output is mono
// 32-bit float at 48000 Hz, written to the pipe without a header.
TEST(ReferenceAudio, SeekAndLengthCarryThreeDecimals) {
  EXPECT_EQ(reference_excerpt_args("/p/reference.m4a", 10, 12.25),
            (Args{"-loglevel", "error", "-ss", "10.000", "-t", "2.250", "-i", "/p/reference.m4a",
                  "-map", "0:a:0", "-ac", "1", "-ar", "48000", "-f", "f32le", "pipe:1"}));
}

TEST(ReferenceAudio, StretchesAndRefusals) {
  const fs::path tool = test::real_ffmpeg();
  ASSERT_FALSE(tool.empty());
  const ScratchFolder scratch;
  const fs::path library = scratch / "library";
  const std::string project = "{\"id\": \"p\", \"title\": \"P\", \"short\": null, \"kind\": "
                              "\"video\", \"created\": \"2025-01-01T00:00:00Z\", \"source\": "
                              "null, \"origin\": null}\n";
  // The three projects differ only in their track: "film" gets a real one, "bare" has none and
  // "broken" holds text under the track's name. The id "gone" used below has no folder at all.
  for (const char* id : {"film", "bare", "broken"}) {
    scratch.write(std::string("library/") + id + "/project.json", project);
  }
  // The track is stereo on purpose, so the sizes expected below also show that the reply is mixed
  // down to one channel.
  ASSERT_TRUE(FfmpegRun(tool, {"-f", "lavfi", "-i", "sine=frequency=300:duration=3", "-ac", "2",
                                "-c:a", "aac", "-b:a", "192k",
                                (library / "film" / "reference.m4a").string()}).run());
  scratch.write("library/broken/reference.m4a", "not audio at all");

  CommandTable table;
  install_import(table);
  InvokeHarness harness(&table);
  harness.state().manage(std::make_shared<Studio>(scratch / "settings.json", scratch.path(),
                                                  Result<fs::path>(tool), library));
  const std::string stretch =
      R"({"err":{"code":"request.invalid","params":{"detail":"a reference stretch is up to 10 minutes"}}})";
  struct Case {
    std::string id;
    double from;
    double to;
    std::string reply;
  };
  // The first size is 2.25 s x 48000 samples x 4 bytes = 432000. A stretch wholly past the
  // three-second track is no error and gives zero bytes. The limits are strict: 600.001 s is too
  // long, equal ends are refused, and so is a negative start.
  const std::vector<Case> cases = {
      {"film", 0.5, 2.75, R"({"raw":{"contentType":"","size":432000}})"},
      {"film", 10, 12, R"({"raw":{"contentType":"","size":0}})"},
      {"film", 0, 600.001, stretch},
      {"film", 1, 1, stretch},
      {"film", -1, 2, stretch},
      {"bare", 0, 1, R"({"err":{"code":"import.noReference"}})"},
      {"broken", 0, 1, R"({"err":{"code":"import.referenceUnreadable"}})"},
      {"gone", 0, 1, R"({"err":{"code":"project.missing"}})"},
      {"Bad/id", 0, 1, R"({"err":{"code":"request.invalid","params":{"detail":"bad project id"}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + " " + std::to_string(c.from) + " " + std::to_string(c.to));
    const Reply reply =
        harness.invoke("reference_audio", Json{{"id", c.id}, {"from", c.from}, {"to", c.to}});
    // For a raw reply this form shows the content type and size but not the samples, so their
    // values are checked separately below.
    EXPECT_EQ(reply_json(reply), parse(c.reply));
    if (reply.kind == Reply::Kind::Raw && !reply.bytes.empty()) {
      // A sine, not silence: the samples are the decoded track.
      float peak = 0;
      // The bytes are copied into a float because the buffer need not be aligned for one, and the
      // bound stops before an incomplete last sample.
      for (std::size_t i = 0; i + 4 <= reply.bytes.size(); i += 4) {
        float v;
        std::memcpy(&v, reply.bytes.data() + i, 4);
        peak = std::max(peak, std::abs(v));
      }
      EXPECT_GT(peak, 0.1f);
    }
  }
  // The whole file, with the coder's padding at its end: at least its three seconds.
  const Reply whole = harness.invoke("reference_audio", Json{{"id", "film"}, {"from", 0}, {"to", 600}});
  // A stretch of exactly 600 s is accepted and ends where the track does. The size must lie from
  // 576000 bytes, three seconds, to below 768000, four seconds.
  ASSERT_EQ(whole.kind, Reply::Kind::Raw);
  EXPECT_GE(whole.bytes.size(), 3u * 48000u * 4u);
  EXPECT_LT(whole.bytes.size(), 4u * 48000u * 4u);
}

}  // namespace
}  // namespace dubdesk
