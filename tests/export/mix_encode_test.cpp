// encode_mix through a logging stand-in for the real tool: the argument list of every run
// by format, master and profile, the MP4's picture copied or re-encoded, the progress range,
// and the files read back by the prober.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/delivery_profile.hpp"
#include "export/encoded_streams.hpp"
#include "export/master_export.hpp"
#include "export/mix_encode.hpp"
#include "export/plan_fixture.hpp"
#include "export/tool_stand_in.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::MediaShelf;

class MixEncode : public ::testing::Test {
 protected:
  MixEncode() {
    const fs::path& real = MediaShelf::get().tool;
    for (const char* folder : {"master", "work", "source"}) fs::create_directories(dir_ / folder);
    // The same one-second tone in 24-bit integer and in 32-bit float: a WAV is expected to get the
    // dither filter from the float one only.
    for (const auto& [file, codec] : {std::pair{stored_, "pcm_s24le"}, std::pair{float_, "pcm_f32le"}}) {
      EXPECT_TRUE(FfmpegRun(real, {"-y", "-f", "lavfi", "-i", "sine=f=440:r=48000:d=1", "-ac", "2",
                                   "-c:a", codec, file.string()})
                      .run());
    }
    MediaShelf::get().copy("sound.mp4", picture_);
    // A picture the MP4 container cannot carry as it is.
    EXPECT_TRUE(FfmpegRun(real, {"-y", "-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=1", "-c:v", "ffv1",
                                 ffv1_.string()})
                    .run());
  }

  // The callback appends to the fixture's progress_, so a test that makes several requests has to
  // clear it before each one.
  EncodeRequest request(std::string_view format, std::string_view rate = "48000") {
    return EncodeRequest{format,    part(format), "2", rate, float_, picture_, 0.0, 1.0,
                         [this](double f) { progress_.push_back(f); }, stand_in_.tool()};
  }

  // The format comes last so that it is the file's extension: the expected argument lists name no
  // container with -f, and ffmpeg then picks it from the output name.
  fs::path part(std::string_view format) const { return dir_ / (".out.part." + std::string(format)); }

  testing::TempFolder dir_;
  const fs::path stored_ = dir_ / "master/f.wav";
  const fs::path float_ = dir_ / "work/master.wav";
  const fs::path picture_ = dir_ / "picture.mp4";
  const fs::path ffv1_ = dir_ / "source/film.mkv";
  testing::ToolStandIn stand_in_{dir_ / "bin", MediaShelf::get().tool};
  std::vector<double> progress_;
};

TEST_F(MixEncode, BuildsEachFormatsRun) {
  const std::string wav = part("wav").string();
  const std::string mp3 = part("mp3").string();
  struct Case {
    std::string name;
    std::string format;
    fs::path input;
    std::string profile;  // its MP3 rate
    Args args;
    std::string codec;
    std::string rate;
  };
  const std::string dither =
      "dcshift=shift=0.000000059604645,aresample=osf=s32:dither_method=triangular:output_sample_bits=24";
  // Whole lists are compared, so the order of the arguments counts as well as their values.
  const std::vector<Case> cases = {
      {"WAV from the stored master: no filter", "wav", stored_, "stream",
       {"-y", "-i", stored_.string(), "-ac", "2", "-ar", "48000", "-c:a", "pcm_s24le", "-rf64", "auto", wav},
       "pcm_s24le", "48000"},
      {"WAV from the float master: dithered before the rate", "wav", float_, "stream",
       {"-y", "-i", float_.string(), "-ac", "2", "-af", dither, "-ar", "48000", "-c:a", "pcm_s24le", "-rf64",
        "auto", wav},
       "pcm_s24le", "48000"},
      {"MP3 for podcast", "mp3", stored_, "podcast",
       {"-y", "-i", stored_.string(), "-ac", "2", "-ar", "44100", "-c:a", "libmp3lame", "-b:a", "192k", mp3},
       "mp3", "44100"},
      {"MP3 for acx", "mp3", stored_, "acx",
       {"-y", "-i", stored_.string(), "-ac", "2", "-ar", "44100", "-c:a", "libmp3lame", "-b:a", "192k", mp3},
       "mp3", "44100"},
      {"MP3 for stream, from the float master: no filter", "mp3", float_, "stream",
       {"-y", "-i", float_.string(), "-ac", "2", "-ar", "48000", "-c:a", "libmp3lame", "-b:a", "192k", mp3},
       "mp3", "48000"},
      {"MP3 for ebu", "mp3", stored_, "ebu",
       {"-y", "-i", stored_.string(), "-ac", "2", "-ar", "48000", "-c:a", "libmp3lame", "-b:a", "192k", mp3},
       "mp3", "48000"},
      {"MP3 for edit", "mp3", stored_, "edit",
       {"-y", "-i", stored_.string(), "-ac", "2", "-ar", "48000", "-c:a", "libmp3lame", "-b:a", "192k", mp3},
       "mp3", "48000"},
  };
  for (const Case& c : cases) {
    stand_in_.clear_log();
    progress_.clear();
    // The profile supplies only the rate. The literal rates in the table therefore also pin the
    // profiles: 44100 for podcast and acx, 48000 for the rest.
    const DeliveryProfile& profile = delivery_profile(c.profile)->get();
    const auto encoded = encode_mix(request(c.format, profile.rate), c.input, 0.4, 0.9);
    ASSERT_TRUE(encoded) << c.name << ": " << compact(encoded.error().params);
    const std::vector<Args> runs = stand_in_.runs();
    // An audio format takes a single run, with no second attempt; stopping here also guards the
    // runs[0] below.
    ASSERT_EQ(runs.size(), 1u) << c.name;
    EXPECT_EQ(runs[0], testing::progress_run(c.args)) << c.name;

    const Json audio = testing::stream_of(testing::probed(part(c.format)), "audio");
    EXPECT_EQ(audio.value("codec_name", ""), c.codec) << c.name;
    EXPECT_EQ(audio.value("sample_rate", ""), c.rate) << c.name;
    EXPECT_EQ(audio.value("channels", 0), 2) << c.name;
    ASSERT_FALSE(progress_.empty()) << c.name;
    for (const double f : progress_) {
      EXPECT_GE(f, 0.4) << c.name;
      EXPECT_LE(f, 0.9) << c.name;
    }
    // Staying in range is not enough: the last report has to reach the upper end, so that a
    // following stage can start from there.
    EXPECT_DOUBLE_EQ(progress_.back(), 0.9) << c.name;
  }
}

TEST_F(MixEncode, CopiesThePictureWhenItCanAndEncodesItOtherwise) {
  const std::string out = part("mp4").string();
  // Builds the expected run. -itsoffset stands before the second -i because ffmpeg applies it to
  // the next input, so it shifts the mix and not the picture. The maps take the first video stream
  // of input 0 and the sound of input 1, which leaves out any sound in the picture file.
  const auto mux = [&](const fs::path& picture, const std::string& offset, const Args& video) {
    Args args = {"-y", "-i", picture.string(), "-itsoffset", offset, "-i", stored_.string(),
                 "-map", "0:v:0", "-map", "1:a"};
    args.insert(args.end(), video.begin(), video.end());
    args.insert(args.end(), {"-c:a", "aac", "-b:a", "320k", "-ar", "48000", "-movflags", "+faststart",
                             "-shortest", out});
    return testing::progress_run(args);
  };
  const Args copy = {"-c:v", "copy"};
  const Args x264 = {"-c:v", "libx264", "-preset", "medium", "-crf", "17", "-pix_fmt", "yuv420p"};
  struct Case {
    fs::path picture;
    double offset;
    std::vector<Args> runs;
    std::string video;
  };
  // Both cases end as h264, so the run lists tell them apart: a copy alone for the first, a failed
  // copy followed by an x264 encode for the FFV1 picture. The offset must be the same in both
  // attempts.
  const std::vector<Case> cases = {
      {picture_, 0.0, {mux(picture_, "0.000000", copy)}, "h264"},
      {ffv1_, -0.5, {mux(ffv1_, "-0.500000", copy), mux(ffv1_, "-0.500000", x264)}, "h264"},
  };
  for (const Case& c : cases) {
    stand_in_.clear_log();
    progress_.clear();
    EncodeRequest asked = request("mp4");
    asked.picture = c.picture;
    asked.offset = c.offset;
    ASSERT_TRUE(encode_mix(asked, stored_, 0.9, 1.0)) << c.picture;
    EXPECT_EQ(stand_in_.runs(), c.runs) << c.picture;
    const Json probe = testing::probed(out);
    EXPECT_EQ(testing::stream_of(probe, "video").value("codec_name", ""), c.video) << c.picture;
    const Json audio = testing::stream_of(probe, "audio");
    EXPECT_EQ(audio.value("codec_name", ""), "aac") << c.picture;
    EXPECT_EQ(audio.value("sample_rate", ""), "48000") << c.picture;
    // One picture and one sound; a track carried over from the picture file would make it three.
    EXPECT_EQ(probe["streams"].size(), 2u) << c.picture;
    for (const double f : progress_) {
      EXPECT_GE(f, 0.9) << c.picture;
      EXPECT_LE(f, 1.0) << c.picture;
    }
  }

  // Only the second run's failure is the answer; the first one's output is gone before it.
  stand_in_.clear_log();
  // The rule matches only the x264 run. The copy before it fails by itself on the FFV1 picture, so
  // the two failures leave different messages to tell apart.
  stand_in_.fail("libx264");
  EncodeRequest unplayable = request("mp4");
  unplayable.picture = ffv1_;
  const auto refused = encode_mix(unplayable, stored_, 0.4, 0.9);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::FfmpegFailed);
  const std::string detail = compact(refused.error().params["detail"]);
  EXPECT_NE(detail.find("stand-in: refused"), std::string::npos) << detail;
  // This text belongs to the failed copy; finding it would mean the first run's error had leaked
  // into the answer.
  EXPECT_EQ(detail.find("Could not find tag"), std::string::npos) << detail;
  EXPECT_EQ(stand_in_.runs().size(), 2u);
  // The loop above left a finished MP4 at this same path, so this also shows that an earlier file
  // does not survive a failed encode.
  EXPECT_FALSE(fs::exists(out));
}

TEST(MixEncodeOffset, WritesSixDecimals) {
  EXPECT_EQ(offset_text(0.0), "0.000000");
  EXPECT_EQ(offset_text(-0.5), "-0.500000");
  // The seventh decimal is a 6, so the value is rounded up to 0.041667; cutting it off would give
  // 0.041666.
  EXPECT_EQ(offset_text(0.0416666), "0.041667");
}

}  // namespace
}  // namespace dubdesk
