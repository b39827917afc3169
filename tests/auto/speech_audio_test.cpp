// Decoding speech audio with the real FFmpeg tool, on fixtures the tests make.
#include "auto/speech_audio.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "support/folder_studio.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// The processes whose parent is this one, zombies included.
std::vector<pid_t> own_children() {
  // A child that has ended but was not waited for keeps its entry in /proc, so an empty list shows
  // that the tool has ended and was reaped as well.
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Process folders have names of digits alone; the rest of /proc is passed over. The empty name
    // is tested apart because all_of holds for it.
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);) {
      // "PPid:" is five characters long, and stoi skips the tab that follows it.
      if (line.starts_with("PPid:") && std::stoi(line.substr(5)) == ::getpid()) {
        children.push_back(std::stoi(name));
      }
    }
  }
  return children;
}

// Gives each test a scratch folder and a studio that runs the real FFmpeg. Fixtures are made by
// calling the tool directly, without the studio, so a test can give decoding a broken studio and
// still have a good source.
class SpeechAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = test::real_ffmpeg();
    // A machine without the tool fails these tests; they are not skipped.
    ASSERT_FALSE(tool_.empty());
    studio_ = testing::folder_studio(scratch_.path(), Result<fs::path>(tool_));
  }
  fs::path make(const std::string& name, const Args& args) {
    // Overwrites without asking, as a test may make the same fixture twice.
    Args all = {"-y"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back((scratch_ / name).string());
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(FfmpegRun(tool_, all).run());
    return scratch_ / name;
  }
  fs::path tone_m4a() {
    // The source is at 44.1 kHz, so decoding has to resample it to 16 kHz.
    return make("tone.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:duration=3:sample_rate=44100",
                             "-c:a", "aac"});
  }
  Result<std::vector<float>> decode(const fs::path& source, double duration,
                                    std::vector<double>* progress = nullptr) {
    return decode_speech_audio(*studio_, source, duration, counter_.begin(), [&](double done) {
      if (progress != nullptr) progress->push_back(done);
    });
  }

  // Declared first and so destroyed last, after the studio that was built on its path.
  testing::TempFolder scratch_;
  fs::path tool_;
  std::shared_ptr<Studio> studio_;
  JobCounter counter_;
};

TEST_F(SpeechAudio, ThreeSecondsOfAnM4aAre48000Samples) {
  const fs::path source = tone_m4a();
  std::vector<double> progress;
  auto samples = decode(source, 3.0, &progress);
  ASSERT_TRUE(samples) << error_text(samples.error());
  // AAC codes whole frames of 1024 samples (at 44.1 kHz), so the file's last frame is
  // padded: it holds up to one frame, 372 samples here, past the 3 s it was made from.
  EXPECT_GE(samples->size(), 48000u - 16u);
  // One AAC frame is 1024 / 44100 s, which at 16 kHz is 371.5 samples, rounded up to 372. The
  // lower bound leaves 16 samples, a millisecond, for the resampler.
  EXPECT_LE(samples->size(), 48000u + 372u);
  // The tone itself, at the generator's level of 1/8, not silence or stray bytes.
  float peak = 0;
  for (float sample : *samples) peak = std::max(peak, std::fabs(sample));
  EXPECT_GT(peak, 0.1f);
  EXPECT_LT(peak, 0.2f);
  ASSERT_GE(progress.size(), 2u);
  // A report of 0 comes before the first samples.
  EXPECT_EQ(progress.front(), 0.0);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // Progress is decoded seconds over the given duration and is not held at 1: with a full frame of
  // padding it ends at 48372 / 16000 / 3 = 1.00775.
  EXPECT_NEAR(progress.back(), static_cast<double>(samples->size()) / 16000.0 / 3.0, 1e-12);
  EXPECT_EQ(own_children(), std::vector<pid_t>{});
}

TEST_F(SpeechAudio, AWrongDurationStillDecodesEverything) {
  const fs::path source = tone_m4a();
  auto expected = decode(source, 3.0);
  ASSERT_TRUE(expected);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The duration sets the memory reserved and the scale of the progress, and must not decide how
  // much is decoded: each of these values has to give the same samples as the true one.
  for (const double duration : {0.0, 0.5, -4.0, nan, 1e12, 1e300}) {
    SCOPED_TRACE(duration);
    std::vector<double> progress;
    auto samples = decode(source, duration, &progress);
    ASSERT_TRUE(samples) << error_text(samples.error());
    EXPECT_EQ(*samples, *expected);
    // A corrupt duration reserves no more than the longest film.
    EXPECT_LE(samples->capacity(), std::max(samples->size(), speech_reservation(1e300)));
  }
  // Progress is measured against at least one second, so it passes 1 here.
  std::vector<double> progress;
  ASSERT_TRUE(decode(source, 0.5, &progress));
  // The divisor is 1 and not 0.5, so three seconds of sound end near 3 and not near 6.
  EXPECT_NEAR(progress.back(), static_cast<double>(expected->size()) / 16000.0, 1e-12);
}

TEST(SpeechReservation, OneSecondMoreThanTheDurationUpToTheLongestFilm) {
  struct Case {
    double duration;
    std::size_t samples;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The reservation is (duration + 1) * 16000, cut to whole samples: 2.5 s gives 56000, and
  // 2.99999 s gives 63999. Negative and NaN durations count as 0. Above four hours it stays at
  // 14401 * 16000 = 230416000, so infinity and 1e300 never reach the conversion to an integer
  // unbounded.
  for (const Case c : {Case{0, 16000}, Case{2.5, 56000}, Case{2.99999, 63999}, Case{-3, 16000},
                       Case{nan, 16000}, Case{4 * 3600.0, 230416000},
                       Case{4 * 3600.0 + 1, 230416000}, Case{1e300, 230416000},
                       Case{inf, 230416000}}) {
    SCOPED_TRACE(c.duration);
    EXPECT_EQ(speech_reservation(c.duration), c.samples);
  }
}

TEST_F(SpeechAudio, AVideoWithoutSoundHasNoAudio) {
  const fs::path video = make("picture.mp4", {"-f", "lavfi", "-i",
                                              "testsrc=size=64x48:rate=10:duration=1", "-c:v",
                                              "libx264"});
  auto samples = decode(video, 1.0);
  ASSERT_FALSE(samples);
  EXPECT_EQ(samples.error(), error_new(ErrorCode::AutoNoAudio));
  // A source that does not exist gives the same error as one without sound; callers cannot tell
  // the two apart by the code.
  auto missing = decode(scratch_ / "no-such.m4a", 1.0);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), error_new(ErrorCode::AutoNoAudio));
}

TEST_F(SpeechAudio, ACancelStopsTheToolWithinOneRead) {
  // Ten minutes are 9.6 million samples, so much is still unread when the cancel comes with the
  // first progress.
  const fs::path source = make("long.wav", {"-f", "lavfi", "-i",
                                            "sine=frequency=300:duration=600:sample_rate=16000"});
  const JobTicket ticket = counter_.begin();
  int after_cancel = 0;
  bool cancelled = false;
  auto samples = decode_speech_audio(*studio_, source, 600, ticket, [&](double done) {
    // Tested before the flag is set below, so the report that does the cancelling is not counted
    // itself.
    if (cancelled) ++after_cancel;
    // The report of 0 is let pass, so the cancel comes when the tool is known to be delivering
    // samples.
    if (done > 0 && !cancelled) {
      cancelled = true;
      counter_.cancel();
    }
  });
  ASSERT_FALSE(samples);
  EXPECT_EQ(samples.error(), error_new(ErrorCode::Cancelled));
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(after_cancel, 0) << "no read after the cancel";
  // A cancelled decode must also end and reap its tool before it returns.
  EXPECT_EQ(own_children(), std::vector<pid_t>{});

  // A ticket stale before the start never runs the tool.
  auto stale = decode_speech_audio(*studio_, source, 600, ticket, [](double) {});
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), error_new(ErrorCode::Cancelled));
}

TEST_F(SpeechAudio, TheStudiosToolErrorIsTheAnswer) {
  const AppError missing = error_new(ErrorCode::FfmpegMissing);
  // This studio holds an error in place of a tool path, and decoding must hand that error on
  // unchanged.
  const auto without = testing::folder_studio(scratch_.path(), Result<fs::path>(Unexpected(missing)));
  auto samples = decode_speech_audio(*without, tone_m4a(), 3, counter_.begin(), [](double) {});
  ASSERT_FALSE(samples);
  EXPECT_EQ(samples.error(), missing);

  // Here the studio does give a path, but nothing can be started from it. That is a spawn error,
  // kept apart from the missing tool above and from a source without sound.
  const auto broken = testing::folder_studio(scratch_.path(),
                                             Result<fs::path>(scratch_ / "not-a-tool"));
  samples = decode_speech_audio(*broken, tone_m4a(), 3, counter_.begin(), [](double) {});
  ASSERT_FALSE(samples);
  EXPECT_EQ(samples.error().code, ErrorCode::FfmpegSpawn);
}

}  // namespace
}  // namespace dubdesk
