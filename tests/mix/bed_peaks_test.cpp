// The film's sound outline: the peak arithmetic over a scripted sample source, then the
// command against the real tool and a stand-in that fails after writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "library/studio.hpp"
#include "mix/bed_peaks.hpp"
#include "mix/commands.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using testing::InvokeHarness;
using testing::reply_json;

// Hands out its bytes a few at a time, so samples arrive split across reads.
class DribbleReader : public ByteReader {
 public:
  explicit DribbleReader(std::string bytes) : bytes_(std::move(bytes)) {}
  tl::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> into) override {
    const std::size_t count = std::min({into.size(), bytes_.size() - at_, std::size_t{7}});
    std::memcpy(into.data(), bytes_.data() + at_, count);
    at_ += count;
    return count;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

std::string bytes_of(const std::vector<float>& samples) {
  std::string bytes(samples.size() * 4, '\0');
  if (!samples.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

template <class Bytes>
std::vector<float> floats_of(const Bytes& bytes) {
  std::vector<float> samples(bytes.size() / 4);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

TEST(BedPeaks, ReducesBucketsOfFortySamples) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Sample i of a ramp is i / 1000, with every other one negative.
  const auto ramp = [](std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = (i % 2 ? -1.0f : 1.0f) * i / 1000.0f;
    return samples;
  };
  std::vector<float> lone(40, 0.0f);
  lone[17] = -0.5f;
  std::vector<float> with_nan = ramp(40);
  with_nan[39] = nan;  // the bucket's largest sample would have been there
  with_nan[0] = nan;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<float> peaks;
  };
  const std::vector<Case> cases = {
      {"100 samples: two full buckets and one of 20", bytes_of(ramp(100)), {0.039f, 0.079f, 0.099f}},
      {"exactly 80 samples", bytes_of(ramp(80)), {0.039f, 0.079f}},
      {"nothing", "", {}},
      {"silence", bytes_of(std::vector<float>(40, 0.0f)), {0.0f}},
      {"a lone negative sample", bytes_of(lone), {0.5f}},
      {"NaN among finite samples", bytes_of(with_nan), {0.038f}},
      {"a trailing piece of three bytes", bytes_of(ramp(41)) + "abc", {0.039f, 0.04f}},
      {"only a trailing byte", "\x01", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DribbleReader source(c.bytes);
    EXPECT_EQ(floats_of(read_peaks(source)), c.peaks);
  }
}

TEST(BedPeaks, DecodesTheFirstSoundStreamToMonoAt8kHz) {
  EXPECT_EQ(bed_peaks_args("/p/picture.mp4"),
            (Args{"-loglevel", "error", "-i", "/p/picture.mp4", "-map", "0:a:0", "-ac", "1", "-ar",
                  "8000", "-flush_packets", "0", "-f", "f32le", "pipe:1"}));
}

class BedPeaksCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = test::real_ffmpeg();
    ASSERT_FALSE(tool_.empty());
    for (const char* id : {"tone", "mute", "bare"}) testing::write_project_record(scratch_.path(), id);
    install_mix(table_);
  }

  void use_tool(Result<fs::path> tool) {
    harness_.state().manage(std::make_shared<Studio>(scratch_ / "settings.json", scratch_.path(),
                                                     std::move(tool), library()));
  }

  // A picture of `seconds` with the given sound source (none: no sound stream), coded
  // losslessly so that its peaks are the source's own.
  void make_picture(const std::string& id, const std::string& sound, int seconds) {
    Args args = {"-f", "lavfi", "-i", "color=c=gray:s=32x32:r=5:d=" + std::to_string(seconds)};
    if (!sound.empty()) args.insert(args.end(), {"-f", "lavfi", "-i", sound, "-c:a", "alac"});
    args.insert(args.end(), {"-c:v", "libx264", "-t", std::to_string(seconds),
                             (library() / id / "picture.mp4").string()});
    ASSERT_TRUE(FfmpegRun(tool_, args).run());
  }

  fs::path library() const { return scratch_ / "library"; }
  Reply peaks(const std::string& id) { return harness_.invoke("bed_peaks", Json{{"id", id}}); }

  fs::path tool_;
  ScratchFolder scratch_;
  CommandTable table_;
  InvokeHarness harness_{&table_};
};

TEST_F(BedPeaksCommand, AToneGives200PeaksASecondAtItsAmplitude) {
  use_tool(tool_);
  make_picture("tone", "aevalsrc=0.5*sin(2*PI*440*t):s=48000:d=3", 3);
  const Reply reply = peaks("tone");
  ASSERT_EQ(reply.kind, Reply::Kind::Raw) << reply_json(reply).dump();
  ASSERT_EQ(reply.bytes.size() % 4, 0u);
  const std::vector<float> found = floats_of(reply.bytes);
  EXPECT_NEAR(static_cast<double>(found.size()), 600.0, 2.0);
  // At 8 kHz a bucket's samples fall within 10 degrees of a crest of the 440 Hz sine.
  for (std::size_t i = 0; i < found.size(); ++i) {
    ASSERT_NEAR(found[i], 0.4975, 0.0075) << "peak " << i;
  }
}

TEST_F(BedPeaksCommand, NoPictureIsNoPeaksAndAPictureWithoutSoundIsAnError) {
  use_tool(tool_);
  make_picture("mute", "", 1);
  const Reply bare = peaks("bare");
  ASSERT_EQ(bare.kind, Reply::Kind::Raw) << reply_json(bare).dump();
  EXPECT_TRUE(bare.bytes.empty());
  // A folder where the picture should be is no picture either.
  fs::create_directories(library() / "bare" / "picture.mp4");
  EXPECT_EQ(reply_json(peaks("bare")), reply_json(bare));
  EXPECT_EQ(reply_json(peaks("mute")),
            parse(R"({"err":{"code":"media.audioUnreadable","params":{"file":"picture.mp4"}}})"));
  EXPECT_EQ(reply_json(peaks("nobody")), parse(R"({"err":{"code":"project.missing"}})"));
}

TEST_F(BedPeaksCommand, AToolThatFailsAfterWritingDropsThePeaks) {
  // 8000 samples of silence, then a failure.
  const fs::path tool = scratch_.script(
      "ffmpeg", "head -c 32000 /dev/zero\nexit 1");
  scratch_.write("library/tone/picture.mp4", "not decoded by the stand-in");
  use_tool(tool);
  EXPECT_EQ(reply_json(peaks("tone")),
            parse(R"({"err":{"code":"media.audioUnreadable","params":{"file":"picture.mp4"}}})"));
}

TEST_F(BedPeaksCommand, WithoutTheToolThePictureIsNotRead) {
  scratch_.write("library/tone/picture.mp4", "");
  use_tool(Unexpected(error_new(ErrorCode::FfmpegMissing)));
  EXPECT_EQ(reply_json(peaks("tone")), parse(R"({"err":{"code":"ffmpeg.missing"}})"));
  // Without a picture there is nothing to read, tool or not.
  const Reply bare = peaks("bare");
  ASSERT_EQ(bare.kind, Reply::Kind::Raw) << reply_json(bare).dump();
  EXPECT_TRUE(bare.bytes.empty());
}

}  // namespace
}  // namespace dubdesk
