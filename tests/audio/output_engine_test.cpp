// The output engine over the scripted device layer: the stream fed before it starts and
// kept ahead, a play placed on output frames through the clock, late sounds and edits
// written again over the unread frames, a play or a stop written over what was written
// ahead, the end of a play, and a lost device.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/audio_block.hpp"
#include "audio/capture_messages.hpp"
#include "audio/fake_audio.hpp"
#include "audio/output_engine.hpp"
#include "audio/output_messages.hpp"
#include "support/host_doubles.hpp"

namespace dubdesk::testing {
namespace {

constexpr std::uint64_t kBuffer = 19200;  // 400 ms at 48 kHz

std::uint32_t message_kind(const std::vector<std::byte>& message) {
  std::uint32_t kind = 0;
  std::memcpy(&kind, message.data(), 4);
  return kind;
}

template <class T>
T read_at(const std::vector<std::byte>& message, std::size_t at) {
  T value{};
  std::memcpy(&value, message.data() + at, sizeof value);
  return value;
}

class OutputEngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = OutputEngine::open(*device, OutputSettings{2, 48000, 0, 400, 7}, channel);
    ASSERT_TRUE(opened) << error_text(opened.error());
    engine = std::move(*opened);
    output = device->output();
    ASSERT_TRUE(output);
  }

  // A sound of `frames` frames of `value` on both channels at film frame `at`.
  static MixSound block(std::string key, std::int64_t at, std::int64_t frames, float value) {
    return {std::move(key),
            std::make_shared<const std::vector<float>>(2 * frames, value), 2, at, 1.0, 0, 0, 0,
            false};
  }

  // The output frame at which film `from` plays, read through the fake's clock.
  std::uint64_t frame_of(const PlayStart& start) const {
    return static_cast<std::uint64_t>(
        std::llround((start.host_ms * 1e6 - output->base_ns) * 48000 / 1e9));
  }

  // Left channel of output frames [first, first + count).
  std::vector<float> left(std::uint64_t first, std::uint64_t count) const {
    const auto frames = output->frames(first, count);
    std::vector<float> out;
    for (std::size_t i = 0; i < frames.size(); i += 2) out.push_back(frames[i]);
    return out;
  }

  // Waits until the engine has written up to the buffer's depth past the read position.
  void settle() { ASSERT_TRUE(output->wait_written(output->read() + kBuffer)); }

  std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>(FakeDeviceSpec{
      "fake:out", "Desk Speakers", tl::unexpected(DeviceError{"no input"}),
      DeviceConfig{2, 48000, SampleFormat::F32}});
  std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
  std::unique_ptr<OutputEngine> engine;
  std::shared_ptr<FakeOutput> output;
};

TEST_F(OutputEngineFixture, StartsFedAndStaysAheadOfTheReadPosition) {
  EXPECT_TRUE(output->started());
  EXPECT_GE(output->written_end(), kBuffer);
  for (int i = 0; i < 10; ++i) {
    output->advance(4800);
    ASSERT_TRUE(output->wait_written(output->read() + kBuffer)) << i;
  }
  EXPECT_EQ(engine->underflows(), 0u);
  const auto heard = left(0, output->read());
  EXPECT_EQ(std::count(heard.begin(), heard.end(), 0.0f), static_cast<long>(heard.size()));
}

TEST_F(OutputEngineFixture, APlayLandsOnTheFrameItsClockNames) {
  output->advance(1000);
  settle();
  MixPlan plan;
  plan.from = 48000;  // film second 1
  plan.sounds.push_back(block("click", 48000 + 4800, 1, 1.0f));
  plan.beeps.push_back(count_in_beep(48000, 48000 + 9600, 1000, 0.07, 0.5));
  const std::size_t writes = output->writes();
  auto started = engine->play(plan);
  ASSERT_TRUE(started);
  const std::uint64_t s = frame_of(*started);
  EXPECT_GE(s, output->read());
  EXPECT_LT(s, output->read() + 1000);  // at once, not after the buffer
  ASSERT_TRUE(output->wait_covered(writes, s + 9600 + 200));
  const auto heard = left(s, 9600 + 200);
  // The click, and nothing else before the beep.
  for (std::size_t f = 0; f < 9600; ++f) EXPECT_EQ(heard[f], f == 4800 ? 1.0f : 0.0f) << f;
  // The beep: silent at its first frame (sine 0, envelope 0), sounding just after.
  EXPECT_EQ(heard[9600], 0.0f);
  EXPECT_GT(std::abs(heard[9600 + 12]), 0.0f);
}

// An idle output reads the device's timing a few times a second only, so a play may come
// long after the last reading: its start is placed from a reading of its own, never on
// frames the device has read meanwhile, and its first sound is written at once.
TEST_F(OutputEngineFixture, IdleReadsTheClockSeldomAndAPlayStartsFromAFreshReading) {
  settle();
  const std::size_t before = output->readings();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // A round every 5 ms would be 80 readings.
  EXPECT_LE(output->readings() - before, 12u);
  for (int i = 0; i < 5; ++i) {
    output->advance(2400);  // 50 ms: more than an idle round
    MixPlan plan;
    plan.sounds.push_back(block("click", 0, 1, 1.0f));
    const std::size_t writes = output->writes();
    auto started = engine->play(plan);
    ASSERT_TRUE(started);
    const std::uint64_t s = frame_of(*started);
    EXPECT_GE(s, output->read()) << i;
    ASSERT_TRUE(output->wait_covered(writes, s)) << i;
    EXPECT_EQ(left(s, 1)[0], 1.0f) << i;
    // Stopped and written over with silence before the next round, whose first write after
    // the play must be the play's own.
    engine->stop(started->token);
    ASSERT_TRUE(wait_for([&] { return left(s, 1)[0] == 0.0f; })) << i;
    settle();
  }
}

TEST_F(OutputEngineFixture, ALateSoundIsWrittenOverTheUnreadFramesOnly) {
  MixPlan plan;
  auto started = engine->play(plan);
  ASSERT_TRUE(started);
  const std::uint64_t s = frame_of(*started);
  settle();
  output->advance(2000);  // film frames up to about 2000 - s are heard
  settle();
  const std::size_t writes = output->writes();
  MixEdit edit;
  // One sound whose frame is already written but not read, one that began before the
  // read position.
  edit.add.push_back(block("ahead", 6000, 10, 0.5f));
  edit.add.push_back(block("under way", static_cast<std::int64_t>(2000 - s) - 100, 400, 0.25f));
  ASSERT_TRUE(engine->edit(started->token, std::move(edit)));
  ASSERT_TRUE(output->wait_covered(writes, s + 6010));
  const auto heard = left(s, 7000);
  for (std::size_t f = 5990; f < 6020; ++f) EXPECT_EQ(heard[f], f >= 6000 && f < 6010 ? 0.5f : 0.0f) << f;
  // Of the sound under way, only what was not read yet plays (from the rewrite's margin on).
  const std::size_t read = 2000 - s;
  EXPECT_EQ(heard[read - 1], 0.0f);
  EXPECT_EQ(heard[read + 299], 0.25f);
  EXPECT_EQ(heard[read + 300], 0.0f);
}

TEST_F(OutputEngineFixture, AChangedGainIsHeardFromTheNextWrittenBlock) {
  MixPlan plan;
  plan.sounds.push_back(block("bed", 0, 480'000, 1.0f));
  auto started = engine->play(plan);
  ASSERT_TRUE(started);
  settle();
  output->advance(4800);
  settle();
  const std::uint64_t read = output->read();
  const std::size_t writes = output->writes();
  ASSERT_TRUE(engine->edit(started->token, MixEdit{{}, {}, {{"bed", 0.5}}}));
  ASSERT_TRUE(output->wait_covered(writes, read + kBuffer - 1));
  // Unread frames from a small margin on carry the new gain; everything ahead does too.
  const auto heard = left(read, kBuffer);
  const auto first_new = std::find(heard.begin(), heard.end(), 0.5f) - heard.begin();
  EXPECT_LE(first_new, 480);
  for (std::size_t f = first_new; f < heard.size(); ++f) ASSERT_EQ(heard[f], 0.5f) << f;
  EXPECT_FALSE(engine->edit(started->token + 1, MixEdit{{}, {"bed"}, {}}));
}

// The mix desk's faders: a group's gain changes over the unread frames without the sounds
// being sent again, and each written stretch names every group's peak.
TEST_F(OutputEngineFixture, AGroupsGainChangesLiveAndItsLevelsGoOut) {
  MixPlan plan;
  plan.groups = {{"role:a", {1.0, 0, "master"}}, {"master", {1.0, 0, ""}}};
  MixSound sound = block("clip", 0, 480'000, 0.5f);
  sound.group = "role:a";
  plan.sounds.push_back(sound);
  auto started = engine->play(plan);
  ASSERT_TRUE(started);
  settle();
  output->advance(4800);
  settle();
  const std::uint64_t read = output->read();
  const std::size_t writes = output->writes();
  MixEdit edit;
  edit.groups = std::map<std::string, MixGroup>{{"role:a", {0.0, 0, "master"}}, {"master", {1.0, 0, ""}}};
  ASSERT_TRUE(engine->edit(started->token, std::move(edit)));
  ASSERT_TRUE(output->wait_covered(writes, read + kBuffer - 1));
  const auto heard = left(read, kBuffer);
  const auto first_muted = std::find(heard.begin(), heard.end(), 0.0f) - heard.begin();
  EXPECT_LE(first_muted, 480);
  for (std::size_t f = first_muted; f < heard.size(); ++f) ASSERT_EQ(heard[f], 0.0f) << f;

  // Levels: count, then each group's name and peak, loud before the mute and silent after.
  bool loud = false;
  bool silent = false;
  for (const auto& m : channel->messages()) {
    if (message_kind(m) != kOutputLevelsKind) continue;
    EXPECT_EQ(read_at<std::uint32_t>(m, 4), 7u);
    ASSERT_EQ(read_at<std::uint32_t>(m, 8), 2u);
    std::size_t at = 24;
    std::map<std::string, float> peaks;
    for (int i = 0; i < 2; ++i) {
      const auto length = read_at<std::uint16_t>(m, at);
      std::string name(reinterpret_cast<const char*>(m.data() + at + 2), length);
      peaks[name] = read_at<float>(m, at + 2 + length);
      at += 2 + length + 4;
    }
    EXPECT_EQ(at, m.size());
    EXPECT_EQ(peaks["role:a"], peaks["master"]);
    loud = loud || peaks["role:a"] == 0.5f;
    silent = silent || peaks["role:a"] == 0.0f;
  }
  EXPECT_TRUE(loud);
  EXPECT_TRUE(silent);
}

// A play and a stop are seeks: what was written ahead is written over, from just past the
// read position (the frames the device may read before the write reaches it, 5 ms, keep
// what they held), never dropped first, which would leave the device nothing queued.
TEST_F(OutputEngineFixture, PlayAndStopWriteOverWhatWasWritten) {
  constexpr std::uint64_t kMargin = 240;
  const auto ahead = [&] { return left(output->read() + kMargin, kBuffer - kMargin); };
  const auto all = [](const std::vector<float>& frames, float value) {
    return std::count(frames.begin(), frames.end(), value) == static_cast<long>(frames.size());
  };
  MixPlan plan;
  plan.sounds.push_back(block("bed", 0, 480'000, 1.0f));
  auto started = engine->play(plan);
  ASSERT_TRUE(started);
  const std::uint64_t first = frame_of(*started);
  ASSERT_TRUE(wait_for([&] { return all(left(first, kBuffer / 2), 1.0f); }));
  output->advance(2400);
  settle();
  // Another play over this one: its sound replaces the bed from its start on.
  MixPlan other;
  other.sounds.push_back(block("other", 0, 480'000, 0.5f));
  auto again = engine->play(other);
  ASSERT_TRUE(again);
  EXPECT_GT(again->token, started->token);
  const std::uint64_t s = frame_of(*again);
  ASSERT_TRUE(wait_for([&] { return all(left(s, kBuffer / 2), 0.5f); }));
  EXPECT_FALSE(engine->edit(started->token, MixEdit{}));
  engine->stop(started->token);  // the old play's stop does nothing
  output->advance(2400);
  settle();
  EXPECT_TRUE(all(ahead(), 0.5f));
  engine->stop(again->token);
  ASSERT_TRUE(wait_for([&] { return all(ahead(), 0.0f); }));
  EXPECT_GE(output->written_end(), output->read() + kBuffer);
  EXPECT_EQ(engine->underflows(), 0u);
}

TEST_F(OutputEngineFixture, SendsItsClockTapsAndTheEndOfAPlay) {
  MixPlan plan;
  plan.from = 0;
  plan.until = 2400;  // 50 ms
  plan.sounds.push_back(block("a", 0, 4800, 0.5f));
  const std::size_t before = channel->messages().size();
  auto started = engine->play(plan);
  ASSERT_TRUE(started);
  // Until a clock message follows the end: it names no play.
  auto clocked_after_end = [&] {
    bool ended = false;
    for (const auto& m : channel->messages()) {
      ended = ended || message_kind(m) == kOutputEndedKind;
      if (ended && message_kind(m) == kOutputClockKind) {
        EXPECT_EQ(read_at<std::uint32_t>(m, 8), 0u);
        EXPECT_TRUE(std::isnan(read_at<double>(m, 32)));
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(wait_for(clocked_after_end));
  auto messages = channel->messages();
  messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(before));
  bool tapped = false;
  bool clocked = false;
  for (const auto& m : messages) {
    if (message_kind(m) == kOutputEndedKind) {
      EXPECT_EQ(m.size(), 12u);
      EXPECT_EQ(read_at<std::uint32_t>(m, 4), 7u);
      EXPECT_EQ(read_at<std::uint32_t>(m, 8), started->token);
    } else if (message_kind(m) == kOutputTapKind) {
      const auto frames = read_at<std::uint32_t>(m, 12);
      ASSERT_EQ(m.size(), kOutputTapHeaderSize + 8 * frames);
      const auto f0 = static_cast<std::uint64_t>(read_at<double>(m, 16));
      const std::uint64_t s = frame_of(*started);
      // A stretch of the play holds the sound's level on both sides, in its span only.
      if (f0 >= s && f0 + frames <= s + 2400 && frames > 0) {
        EXPECT_EQ(read_at<float>(m, kOutputTapHeaderSize), 0.5f);
        EXPECT_EQ(read_at<float>(m, kOutputTapHeaderSize + 4 * frames), 0.5f);
        tapped = true;
      }
    } else if (message_kind(m) == kOutputClockKind) {
      ASSERT_EQ(m.size(), kOutputClockSize);
      const double frame = read_at<double>(m, 16);
      const double host_ms = read_at<double>(m, 24);
      // The clock reads the fake's own line: frame f heard at base + f / rate.
      EXPECT_NEAR(host_ms * 1e6, output->base_ns + frame * 1e9 / 48000, 1e3);
      clocked = true;
    }
  }
  EXPECT_TRUE(tapped);
  EXPECT_TRUE(clocked);
}

// The tap blocks of the output's silence go out only for a second after a play, so an idle
// output sends none.
TEST_F(OutputEngineFixture, TapsAPlayAndASecondOfSilenceAfterItOnly) {
  auto taps = [&] {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const auto& m : channel->messages()) {
      if (message_kind(m) != kOutputTapKind) continue;
      const auto f0 = static_cast<std::uint64_t>(read_at<double>(m, 16));
      spans.emplace_back(f0, f0 + read_at<std::uint32_t>(m, 12));
    }
    return spans;
  };
  for (int i = 0; i < 5; ++i) {
    output->advance(4800);
    settle();
  }
  EXPECT_TRUE(taps().empty()) << "an idle output tapped";
  MixPlan plan;
  plan.from = 0;
  plan.until = 2400;
  plan.sounds.push_back(block("a", 0, 2400, 0.5f));
  auto started = engine->play(plan);
  ASSERT_TRUE(started);
  const std::uint64_t s = frame_of(*started);
  ASSERT_TRUE(wait_for([&] {
    const auto messages = channel->messages();
    return std::any_of(messages.begin(), messages.end(),
                       [](const auto& m) { return message_kind(m) == kOutputEndedKind; });
  }));
  while (output->read() < s + 3 * 48000) {
    output->advance(4800);
    settle();
  }
  const auto spans = taps();
  ASSERT_FALSE(spans.empty());
  EXPECT_LE(spans.front().first, s);
  // Written at most the buffer ahead while the play was on, then a second more.
  EXPECT_GE(spans.back().second, s + 2400 + 48000);
  EXPECT_LE(spans.back().second, s + 2400 + kBuffer + 4800 + 48000);
}

// A sound longer than what is loaded of it: each next piece comes ahead of the read
// position with the gain the sound has by then, an empty piece ends it, and a piece once
// played is let go. A piece that comes late, after the one before it was played and let
// go, still plays from the first frame not yet read.
TEST_F(OutputEngineFixture, ALongSoundIsFedInPiecesAheadOfTheReadPosition) {
  constexpr std::int64_t kPiece = 30 * 48000;
  auto piece = [](std::int64_t at, float value) {
    MixSound sound = block("", at, kPiece, value);
    sound.film = true;
    return sound;
  };
  std::mutex mutex;
  std::condition_variable released_changed;
  bool released = false;
  std::vector<std::int64_t> asked;
  SoundFeed feed{"bed", kPiece, 1.0, 0.0, [&](std::int64_t from, std::int64_t) -> Result<MixSound> {
                   std::unique_lock lock(mutex);
                   asked.push_back(from);
                   if (from >= 3 * kPiece) {
                     MixSound end = piece(from, 0);
                     end.samples = std::make_shared<const std::vector<float>>();
                     return end;
                   }
                   // The third piece is held back until the second has been played.
                   if (from == 2 * kPiece) released_changed.wait(lock, [&] { return released; });
                   return piece(from, from == kPiece ? 0.25f : 0.125f);
                 }};
  auto release = [&] {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    released_changed.notify_all();
  };
  // However the test ends, the feed's thread is let go before the engine joins it.
  struct Release {
    std::function<void()> release;
    ~Release() { release(); }
  } release_at_end{release};
  MixPlan plan;
  MixSound first = piece(0, 0.5f);
  first.key = "bed";
  std::weak_ptr<const std::vector<float>> first_samples = first.samples;
  plan.sounds.push_back(std::move(first));
  auto started = engine->play(std::move(plan), std::move(feed));
  ASSERT_TRUE(started);
  ASSERT_TRUE(engine->edit(started->token, MixEdit{{}, {}, {{"bed", 0.5}}}));
  const std::uint64_t s = frame_of(*started);
  auto play_to = [&](std::uint64_t film) {
    settle();
    while (output->read() < s + film) {
      output->advance(9600);
      settle();
    }
  };
  play_to(2 * kPiece + 4800);
  EXPECT_TRUE(first_samples.expired());
  release();
  // The late piece lands on the frames still ahead of the read position.
  const std::uint64_t ahead = output->read() + 9600;
  EXPECT_TRUE(wait_for([&] { return left(ahead, 1)[0] == 0.0625f; })) << left(ahead, 1)[0];
  play_to(3 * kPiece + kBuffer);
  // Each boundary: the piece before it and the next, at half their level.
  const std::vector<std::pair<std::int64_t, float>> heard{
      {kPiece - 1, 0.25f}, {kPiece, 0.125f}, {2 * kPiece - 1, 0.125f},
      {3 * kPiece - 1, 0.0625f}, {3 * kPiece, 0.0f}};
  for (const auto& [film, level] : heard) {
    EXPECT_EQ(left(s + static_cast<std::uint64_t>(film), 1)[0], level) << film;
  }
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(asked, (std::vector<std::int64_t>{kPiece, 2 * kPiece, 3 * kPiece}));
  }
  EXPECT_EQ(engine->underflows(), 0u);
}

// A play that starts from a short piece of a long sound (what a cue held, or the two seconds
// a play decodes before it answers) must not wait for a minute's decode: the pieces asked
// after it start short and grow, each twice what lies loaded ahead, up to a minute.
TEST_F(OutputEngineFixture, ALongSoundStartedFromAShortPieceIsFedInGrowingPieces) {
  constexpr std::int64_t kFirst = 24000;  // half a second
  constexpr std::int64_t kUntil = 150 * 48000;
  std::mutex mutex;
  std::vector<std::pair<std::int64_t, std::int64_t>> asked;
  SoundFeed feed{"bed", kFirst, 1.0, 0.0, [&](std::int64_t from, std::int64_t frames) -> Result<MixSound> {
                   {
                     std::lock_guard lock(mutex);
                     asked.emplace_back(from, frames);
                   }
                   MixSound piece = block("", from, std::min(frames, kUntil - from), 0.25f);
                   piece.film = true;
                   return piece;
                 }};
  MixPlan plan;
  plan.until = kUntil;
  MixSound first = block("bed", 0, kFirst, 0.25f);
  first.film = true;
  plan.sounds.push_back(std::move(first));
  const std::size_t writes = output->writes();
  auto started = engine->play(std::move(plan), std::move(feed));
  ASSERT_TRUE(started);
  const std::uint64_t s = frame_of(*started);
  ASSERT_TRUE(output->wait_covered(writes, s + kBuffer));
  // Played through in steps of 200 ms, each once the feed has loaded two seconds past it (the
  // fake device reads as fast as the test steps it, not at the rate of the film): every frame
  // holds the sound, no hole at a seam.
  const auto loaded_end = [&] {
    std::lock_guard lock(mutex);
    return asked.empty() ? kFirst : asked.back().first + asked.back().second;
  };
  while (output->read() < s + 130 * 48000) {
    const auto film = static_cast<std::int64_t>(output->read() - s);
    ASSERT_TRUE(wait_for([&] { return loaded_end() >= std::min(kUntil, film + 2 * 48000); })) << film;
    output->advance(9600);
    settle();
  }
  const auto heard = left(s, 130 * 48000);
  const auto silent = std::find(heard.begin(), heard.end(), 0.0f);
  EXPECT_EQ(silent, heard.end()) << "silent from film frame " << (silent - heard.begin());
  std::lock_guard lock(mutex);
  ASSERT_GE(asked.size(), 4u);
  // Twice the half second loaded, then each twice what lies ahead: about a second, then 3,
  // 9 and 27, and never more than a minute.
  EXPECT_EQ(asked[0].first, kFirst);
  EXPECT_LE(asked[0].second, 2 * kFirst + 960);  // the start lies up to 10 ms past the reading
  EXPECT_GT(asked[1].second, asked[0].second);
  EXPECT_GT(asked[2].second, asked[1].second);
  for (std::size_t i = 1; i < asked.size(); ++i) {
    EXPECT_EQ(asked[i].first, asked[i - 1].first + asked[i - 1].second) << i;
    EXPECT_LE(asked[i].second, 60 * 48000) << i;
  }
  EXPECT_GE(std::max_element(asked.begin(), asked.end(), [](auto a, auto b) { return a.second < b.second; })->second,
            20 * 48000);
}

TEST_F(OutputEngineFixture, ALostDeviceEndsWithTheLossAndClosesTheStream) {
  auto started = engine->play(MixPlan{});
  ASSERT_TRUE(started);
  output->error(StreamErrorKind::DeviceGone);
  ASSERT_TRUE(wait_for([&] { return output->closed(); }));
  ASSERT_TRUE(wait_for([&] {
    const auto messages = channel->messages();
    return !messages.empty() && message_kind(messages.back()) == kLossKind;
  }));
  EXPECT_EQ(read_at<std::uint32_t>(channel->messages().back(), 4), 7u);
  EXPECT_TRUE(engine->lost());
  auto refused = engine->play(MixPlan{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::AudioStreamStopped);
}

TEST(OutputEngine, AFailedBuildIsTheStartError) {
  FakeDevice device(FakeDeviceSpec{"fake:out", "Gone", tl::unexpected(DeviceError{"no input"}),
                                   DeviceConfig{2, 48000, SampleFormat::F32},
                                   DeviceError{"the sink went away"}});
  auto opened = OutputEngine::open(device, OutputSettings{}, std::make_shared<RecordingChannel>());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code, ErrorCode::AudioStreamStart);
}

}  // namespace
}  // namespace dubdesk::testing
