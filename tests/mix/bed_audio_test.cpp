// The bed under a span of the film as raw float samples, through the dispatcher: exact
// lengths, clicks of the film landing on their samples, silence past the film's end, and
// the refusals.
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
#include "library/studio.hpp"
#include "mix/bed_audio.hpp"
#include "mix/commands.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using testing::InvokeHarness;
using testing::reply_json;

std::vector<float> floats_of(const std::vector<std::uint8_t>& bytes) {
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

// The first frame of the channel whose sample exceeds the threshold, or -1.
long first_above(const std::vector<float>& samples, int channels, int channel, float threshold) {
  for (std::size_t i = channel; i < samples.size(); i += channels) {
    if (std::abs(samples[i]) > threshold) return static_cast<long>(i / channels);
  }
  return -1;
}

TEST(BedAudio, SeeksEarlyAndTrimsBySamples) {
  EXPECT_EQ(bed_span_args("/p/picture.mp4", 1, 2.5, 48000, 96000, true),
            (Args{"-loglevel", "error", "-ss", "2.500000", "-i", "/p/picture.mp4", "-map", "0:a:1",
                  "-af", "aresample=48000:first_pts=0,atrim=start_sample=48000:end_sample=144000,"
                         "aformat=channel_layouts=stereo",
                  "-f", "f32le", "pipe:1"}));
}

class BedAudioSpans : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = test::real_ffmpeg();
    ASSERT_FALSE(tool_.empty());
    const std::string project = "{\"id\": \"p\", \"title\": \"P\", \"short\": null, \"kind\": "
                                "\"video\", \"created\": \"2025-01-01T00:00:00Z\", \"source\": "
                                "null, \"origin\": null}\n";
    for (const char* id : {"film", "bare"}) {
      scratch_.write(std::string("library/") + id + "/project.json", project);
    }
    // A 4 s proxy picture whose sound is silence but for 5 ms clicks of 2 kHz at 1 s (left)
    // and at 2.5 s (right), coded as the import codes a bed.
    ASSERT_TRUE(FfmpegRun(tool_, {"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=25:d=4", "-f",
                                  "lavfi", "-i",
                                  "aevalsrc=0.5*sin(2*PI*2000*t)*between(t\\,1\\,1.005)|"
                                  "0.5*sin(2*PI*2000*t)*between(t\\,2.5\\,2.505):s=48000:d=4",
                                  "-c:v", "libx264", "-c:a", "aac", "-b:a", "256k", "-shortest",
                                  (library() / "film" / "picture.mp4").string()})
                    .run());
    harness_.state().manage(std::make_shared<Studio>(
        scratch_ / "settings.json", scratch_.path(), Result<fs::path>(tool_), library()));
    install_mix(table_);
  }

  fs::path library() const { return scratch_ / "library"; }

  Reply span(const std::string& id, Json from, Json len, const std::string& layout,
             Json shape = nullptr) {
    return harness_.invoke("bed_audio", Json{{"id", id}, {"from", std::move(from)},
                                             {"len", std::move(len)}, {"layout", layout},
                                             {"shape", std::move(shape)}});
  }

  fs::path tool_;
  ScratchFolder scratch_;
  CommandTable table_;
  InvokeHarness harness_{&table_};
};

TEST_F(BedAudioSpans, AnswersExactFramesWithTheFilmsClicksOnTheirSamples) {
  struct Case {
    std::int64_t from;
    std::int64_t len;
    const char* layout;
    int channels;
    int channel;  // where the click lies, -1 for none
    long at;      // its frame in the answer
  };
  const std::vector<Case> cases = {
      {0, 48000, "stereo", 2, -1, -1},             // before the first click: silence
      {36000, 48000, "stereo", 2, 0, 12000},        // the click at 1 s, from 0.75 s
      {100000, 48000, "stereo", 2, 1, 20000},       // the click at 2.5 s, from 2.083 s
      {47000, 2000, "mono", 1, 0, 1000},            // mixed to one channel
      {168000, 96000, "stereo", 2, -1, -1},         // past the film's end: silence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + c.layout);
    const Reply reply = span("film", c.from, c.len, c.layout);
    ASSERT_EQ(reply.kind, Reply::Kind::Raw) << reply_json(reply).dump();
    ASSERT_EQ(reply.bytes.size(), static_cast<std::size_t>(c.len) * c.channels * 4);
    const std::vector<float> samples = floats_of(reply.bytes);
    if (c.channel < 0) {
      EXPECT_EQ(first_above(samples, c.channels, 0, 0.05f), -1);
      if (c.channels == 2) EXPECT_EQ(first_above(samples, 2, 1, 0.05f), -1);
      continue;
    }
    // The click's sine rises from 0 and the coder smears it: it shows within a few samples.
    const long at = first_above(samples, c.channels, c.channel, 0.05f);
    EXPECT_NEAR(at, c.at, 4);
    if (c.channels == 2) EXPECT_EQ(first_above(samples, 2, 1 - c.channel, 0.05f), -1);
  }
}

TEST_F(BedAudioSpans, RefusesBadSpansLayoutsShapesAndMissingSources) {
  const std::string span_detail =
      R"({"err":{"code":"request.invalid","params":{"detail":"a bed span is up to a minute inside the film"}}})";
  struct Case {
    std::string id;
    Json from;
    Json len;
    std::string layout;
    Json shape;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"film", 0, 0, "stereo", nullptr, span_detail},
      {"film", 0, -1, "stereo", nullptr, span_detail},
      {"film", -1, 10, "stereo", nullptr, span_detail},
      {"film", 0, 2880001, "stereo", nullptr, span_detail},
      {"film", 691200000, 10, "stereo", nullptr, span_detail},
      {"film", 0, 10, "5.1", nullptr,
       R"({"err":{"code":"request.invalid","params":{"detail":"a bed layout is mono or stereo"}}})"},
      {"film", 0.5, 10, "mono", nullptr,
       R"({"err":"invalid args `from` for command `bed_audio`: expected an integer, found the number 0.5"})"},
      {"film", 0, 10, "mono", Json{{"sep", Json{{"weight", Json::array()}, {"music", 1}, {"effects", 1}}}},
       R"({"err":{"code":"internal","params":{"detail":"not available in this build"}}})"},
      // No picture to take the bed from: its probe fails.
      {"bare", 0, 10, "mono", nullptr, R"({"err":{"code":"media.noVideo"}})"},
      {"gone", 0, 10, "mono", nullptr, R"({"err":{"code":"project.missing"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + " " + c.from.dump() + " " + c.len.dump() + " " + c.layout);
    EXPECT_EQ(reply_json(span(c.id, c.from, c.len, c.layout, c.shape)), parse(c.reply));
  }
  // The longest span is taken, and a shape with neither a blend nor a band is the plain bed.
  EXPECT_EQ(span("film", 0, 2880000, "mono").bytes.size(), 2880000u * 4);
  EXPECT_EQ(span("film", 0, 100, "mono", Json{{"sep", nullptr}, {"band", nullptr}}).bytes.size(), 400u);
}

}  // namespace
}  // namespace dubdesk
