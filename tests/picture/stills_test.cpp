// The picture lane's stills: a film whose colour changes every second and whose only key
// frame is its first gives each still the colour of its time, whole; then the refusals and
// the failures of the tool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "library/studio.hpp"
#include "picture/commands.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using testing::InvokeHarness;
using testing::reply_json;

struct Rgb {
  int r, g, b;
};

// The colour of each second of the film.
const std::vector<Rgb> kSeconds = {
    {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};
const char* const kColourNames[] = {"red", "lime", "blue", "yellow", "magenta", "cyan"};

class PictureStills : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = test::real_ffmpeg();
    ASSERT_FALSE(tool_.empty());
    for (const char* id : {"film", "bare"}) testing::write_project_record(scratch_.path(), id);
    install_picture(table_);
  }

  void use_tool(Result<fs::path> tool) {
    harness_.state().manage(std::make_shared<Studio>(scratch_ / "settings.json", scratch_.path(),
                                                     std::move(tool), library()));
  }

  // Six seconds of 64×36 at 25 frames a second, a colour a second, coded with one key
  // frame: a frame decoded without it would not show its colour.
  void make_film() {
    std::string graph;
    std::string inputs;
    for (std::size_t i = 0; i < kSeconds.size(); ++i) {
      graph += std::string("color=c=") + kColourNames[i] + ":s=64x36:r=25:d=1[c" +
               std::to_string(i) + "];";
      inputs += "[c" + std::to_string(i) + "]";
    }
    graph += inputs + "concat=n=" + std::to_string(kSeconds.size()) + "[out0]";
    ASSERT_TRUE(FfmpegRun(tool_, {"-f", "lavfi", "-i", graph, "-c:v", "libx264", "-pix_fmt",
                                  "yuv420p", "-x264-params", "keyint=1000:min-keyint=1000:scenecut=0",
                                  (library() / "film" / "picture.mp4").string()})
                    .run());
  }

  fs::path library() const { return scratch_ / "library"; }
  Reply stills(const std::string& id, Json times, Json height) {
    return harness_.invoke("picture_stills", Json{{"id", id}, {"times", times}, {"height", height}});
  }

  fs::path tool_;
  ScratchFolder scratch_;
  CommandTable table_;
  InvokeHarness harness_{&table_};
};

TEST_F(PictureStills, EachStillIsAWholeFrameOfTheColourOfItsTime) {
  use_tool(tool_);
  make_film();
  // Out of order, and one late in the last second, which the key frame lies furthest from.
  const std::vector<double> times = {4.5, 0.5, 1.5, 2.5, 3.5, 5.9, 0.0};
  const Reply reply = stills("film", times, 18);
  ASSERT_EQ(reply.kind, Reply::Kind::Raw) << reply_json(reply).dump();
  // 64×36 at 18 px high is 32 px wide.
  const std::size_t width = 32, height = 18, still = width * height * 4;
  ASSERT_EQ(reply.bytes.size(), times.size() * still);
  for (std::size_t k = 0; k < times.size(); ++k) {
    const Rgb want = kSeconds[static_cast<std::size_t>(times[k])];
    SCOPED_TRACE("the still at " + std::to_string(times[k]) + " s");
    // Every pixel, not only the middle: a frame missing its key frame is mostly grey.
    for (std::size_t p = 0; p < width * height; ++p) {
      const std::uint8_t* px = reply.bytes.data() + k * still + p * 4;
      ASSERT_NEAR(px[0], want.r, 24) << "pixel " << p;
      ASSERT_NEAR(px[1], want.g, 24) << "pixel " << p;
      ASSERT_NEAR(px[2], want.b, 24) << "pixel " << p;
      ASSERT_EQ(px[3], 255) << "pixel " << p;
    }
  }
}

TEST_F(PictureStills, RefusesRequestsOutsideItsBounds) {
  use_tool(tool_);
  make_film();
  const std::string refused =
      R"({"err":{"code":"request.invalid","params":{"detail":"stills: 1 to 100 times, none negative, at a height of 1 to 1080 px"}}})";
  struct Case {
    const char* name;
    Json times;
    Json height;
  };
  const std::vector<Case> cases = {
      {"no times", Json::array(), 54},
      {"101 times", Json(std::vector<double>(101, 1.0)), 54},
      {"a negative time", Json{1.0, -0.01}, 54},
      {"no height", Json{1.0}, 0},
      {"a height above 1080", Json{1.0}, 1081},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reply_json(stills("film", c.times, c.height)), parse(refused));
  }
  // The tallest still is taken.
  const Reply tallest = stills("film", Json{0.2}, 1080);
  ASSERT_EQ(tallest.kind, Reply::Kind::Raw) << reply_json(tallest).dump();
  EXPECT_EQ(tallest.bytes.size(), 1920u * 1080 * 4);
}

TEST_F(PictureStills, NoPictureIsNoStillsAndATimePastTheEndIsAnError) {
  use_tool(tool_);
  make_film();
  const Reply bare = stills("bare", Json{1.0}, 54);
  ASSERT_EQ(bare.kind, Reply::Kind::Raw) << reply_json(bare).dump();
  EXPECT_TRUE(bare.bytes.empty());
  const Json unreadable =
      parse(R"({"err":{"code":"media.framesUnreadable","params":{"file":"picture.mp4"}}})");
  EXPECT_EQ(reply_json(stills("film", Json{1.0, 60.0}, 18)), unreadable);
  EXPECT_EQ(reply_json(stills("nobody", Json{1.0}, 18)), parse(R"({"err":{"code":"project.missing"}})"));
}

// Stand-ins that write what a case gives: its script is read afresh by every run.
TEST_F(PictureStills, AToolThatGivesNoWholeFrameFailsTheStills) {
  scratch_.write("library/film/picture.mp4", "not decoded by the stand-ins");
  use_tool(scratch_.script("ffmpeg", ". " + (scratch_ / "case.sh").string()));
  // The time is the tool's eighth argument, after "-nostdin" "-hide_banner" "-loglevel"
  // "error" "-threads" "1" "-ss". At 2 px high a still 1 px wide is 8 bytes.
  struct Case {
    const char* name;
    std::string script;
  };
  const std::vector<Case> cases = {
      {"a whole frame, then a failure", "head -c 16 /dev/zero\nexit 1"},
      {"a part of a row", "head -c 12 /dev/zero"},
      {"nothing", "exit 0"},
      {"frames of two sizes",
       "if [ \"$8\" = 1.000000 ]; then head -c 16 /dev/zero; else head -c 24 /dev/zero; fi"},
  };
  const Json unreadable =
      parse(R"({"err":{"code":"media.framesUnreadable","params":{"file":"picture.mp4"}}})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_.write("case.sh", c.script);
    EXPECT_EQ(reply_json(stills("film", Json{1.0, 2.0}, 2)), unreadable);
  }
  // The most stills a call takes, each 1 px wide, one after another in their order.
  scratch_.write("case.sh", "printf '%08.3f' \"$8\"");
  std::vector<double> times;
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    times.push_back(99 - i);
    char text[16];
    std::snprintf(text, sizeof text, "%08.3f", 99.0 - i);
    expected += text;
  }
  const Reply most = stills("film", times, 2);
  ASSERT_EQ(most.kind, Reply::Kind::Raw) << reply_json(most).dump();
  EXPECT_EQ(std::string(most.bytes.begin(), most.bytes.end()), expected);
}

TEST_F(PictureStills, WithoutTheToolThePictureIsNotRead) {
  scratch_.write("library/film/picture.mp4", "");
  use_tool(Unexpected(error_new(ErrorCode::FfmpegMissing)));
  EXPECT_EQ(reply_json(stills("film", Json{1.0}, 54)), parse(R"({"err":{"code":"ffmpeg.missing"}})"));
}

}  // namespace
}  // namespace dubdesk
