// The output on a real sound server (the private rig): sounds land on their output frames
// in the null sink's monitor, a recording of the monitor is placed on the same clock,
// capture stamps follow the fitted line from the first block, and a sink unloaded while
// playing ends the output with the loss.
#include <gtest/gtest.h>

#include <pulse/channelmap.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "audio/audio_block.hpp"
#include "audio/audio_clock.hpp"
#include "audio/capture.hpp"
#include "audio/capture_messages.hpp"
#include "audio/output_engine.hpp"
#include "audio/pulse/pulse_device.hpp"
#include "audio/pulse/pulse_system.hpp"
#include "audio/pulse_rig.hpp"
#include "support/host_doubles.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kRigRate = 48000;

// What a record stream on the monitor delivered, with the host time of each fragment's
// first frame as the stream stamped it.
class MonitorRecording {
 public:
  explicit MonitorRecording(const std::string& sink) {
    PulseDeviceInfo info;
    info.name = sink + ".monitor";
    info.spec = {PA_SAMPLE_FLOAT32NE, 48000, 2};
    pa_channel_map_init_stereo(&info.map);
    device_ = std::make_unique<PulseDevice>(info);
    StreamCallbacks callbacks;
    callbacks.data = [this](std::span<const float> samples, std::uint32_t frames, double time_ns) {
      std::lock_guard lock(mutex_);
      stamps_.emplace_back(left_.size(), time_ns);
      for (std::uint32_t f = 0; f < frames; ++f) left_.push_back(samples[2 * f]);
    };
    callbacks.error = [this](StreamErrorKind) {
      std::lock_guard lock(mutex_);
      ++errors_;
    };
    auto stream = device_->build_input_stream(2, 48000, std::move(callbacks));
    if (stream && (*stream)->start()) stream_ = std::move(*stream);
  }

  bool ready() const { return stream_ != nullptr; }
  std::size_t frames() const {
    std::lock_guard lock(mutex_);
    return left_.size();
  }
  void stop() { stream_.reset(); }
  std::vector<float> left() const {
    std::lock_guard lock(mutex_);
    return left_;
  }
  // The stamped host time of recorded frame `frame`.
  double host_ns(std::size_t frame) const {
    std::lock_guard lock(mutex_);
    auto it = std::upper_bound(stamps_.begin(), stamps_.end(), frame,
                               [](std::size_t f, const auto& s) { return f < s.first; });
    --it;
    return it->second + static_cast<double>(frame - it->first) * 1e9 / kRigRate;
  }

 private:
  std::unique_ptr<PulseDevice> device_;
  std::unique_ptr<InputStream> stream_;
  mutable std::mutex mutex_;
  std::vector<float> left_;
  std::vector<std::pair<std::size_t, double>> stamps_;
  int errors_ = 0;
};

DevicePtr rig_output(const std::string& label) {
  PulseSystem system;
  auto host = system.host();
  auto outputs = host->output_devices();
  if (!outputs) return nullptr;
  for (const DevicePtr& output : *outputs) {
    if (output->label() == label) return output;
  }
  return nullptr;
}

// The first frame at or after `from` whose magnitude exceeds `threshold`.
std::optional<std::size_t> onset(const std::vector<float>& samples, std::size_t from,
                                 float threshold) {
  for (std::size_t i = from; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > threshold) return i;
  }
  return std::nullopt;
}

MixSound click(std::int64_t at) {
  return {"click" + std::to_string(at), std::make_shared<const std::vector<float>>(2, 0.5f), 2,
          at, 1.0, 0, 0, 0, false};
}

TEST(PulseOutput, SoundsLandOnTheirFramesAndTheMonitorsRecordingOnTheSameClock) {
  PulseRig rig;
  ASSERT_TRUE(rig.ready());
  const DevicePtr speakers = rig_output("Rig Speakers");
  ASSERT_TRUE(speakers);
  auto channel = std::make_shared<RecordingChannel>();
  auto opened = OutputEngine::open(*speakers, OutputSettings{2, 48000, 0, 400, 1}, channel);
  ASSERT_TRUE(opened) << error_text(opened.error());
  OutputEngine& engine = **opened;
  MonitorRecording monitor("rig_out");
  ASSERT_TRUE(monitor.ready());
  ASSERT_TRUE(wait_for([&] { return monitor.frames() >= 24000; }));

  // Clicks on whole film seconds 1 … 4 and beeps of the count-in a little before two of
  // them, all in the play from the start (the first ones lie closer than the buffer).
  MixPlan plan;
  plan.from = 0;
  for (std::int64_t s = 1; s <= 4; ++s) plan.sounds.push_back(click(s * kRigRate));
  // Film frames of the beeps: the first inside the buffer when the play starts.
  const std::vector<std::int64_t> beeps{kRigRate / 4, kRigRate + kRigRate / 2};
  for (std::int64_t at : beeps) plan.beeps.push_back(count_in_beep(48000, at, 1000, 0.07, 0.22));
  auto started = engine.play(plan);
  ASSERT_TRUE(started) << error_text(started.error());
  const auto until_film = [&](double seconds) {
    const double at_ns = started->host_ms * 1e6 + seconds * 1e9;
    while (static_cast<double>(monotonic_ns()) < at_ns) std::this_thread::sleep_for(5ms);
  };
  // When each click's output frame was taken in, read from the output's clock while the
  // click plays, as the clock messages carry it: the rig's null sink runs its frames about
  // 0.01 % fast against the host clock, so the line as it stands seconds later, drawn back
  // at the nominal rate, would place them up to a millisecond early.
  std::array<double, 5> taken_ns{};
  const auto take_reading = [&](std::int64_t second) {
    until_film(static_cast<double>(second) + 0.1);
    taken_ns[second] = engine.taken_at_ns(started->frame + static_cast<double>(second * kRigRate));
  };
  take_reading(1);
  // A late beep: added when its frame, 150 ms ahead of the film's position, is written.
  until_film(2.0);
  const double film_now = (static_cast<double>(monotonic_ns()) - started->host_ms * 1e6) / 1e9;
  const auto late_at = static_cast<std::int64_t>((film_now + 0.15) * kRigRate);
  MixEdit edit;
  // An edit adds sounds; the late beep goes in as its rendered tone.
  {
    MixPlan tone;
    tone.beeps.push_back(count_in_beep(48000, 0, 1500, 0.07, 0.22));
    auto samples = std::make_shared<std::vector<float>>(2 * 3360, 0.0f);
    mix_into(tone, 0, *samples);
    edit.add.push_back({"late", samples, 2, late_at, 1.0, 0, 0, 0, false});
  }
  ASSERT_TRUE(engine.edit(started->token, std::move(edit)));
  for (std::int64_t second = 2; second <= 4; ++second) take_reading(second);
  ASSERT_TRUE(wait_for([&] { return monitor.frames() >= static_cast<std::size_t>(24000 + 7 * kRigRate); }, 30s));
  monitor.stop();
  const auto recorded = monitor.left();

  // Where the film's frames sit in the recording: from the first sound heard.
  const auto first = onset(recorded, 0, 1e-6f);
  ASSERT_TRUE(first);
  // The first sound heard is the first beep; its frame 0 is exactly 0 (sine and envelope),
  // so its onset is its frame 1.
  const std::int64_t shift = static_cast<std::int64_t>(*first) - 1 - beeps[0];
  struct Expected {
    const char* what;
    std::int64_t film;  // frame of the first sample that is not 0
    float threshold;
  };
  std::vector<Expected> expected{{"beep 1", beeps[0] + 1, 1e-6f},
                                 {"click 1", kRigRate, 0.25f},
                                 {"beep 2", beeps[1] + 1, 1e-6f},
                                 {"click 2", 2 * kRigRate, 0.25f},
                                 {"late beep", late_at + 1, 1e-6f},
                                 {"click 3", 3 * kRigRate, 0.25f},
                                 {"click 4", 4 * kRigRate, 0.25f}};
  // Each is looked for from a little before where it belongs, after the one before it.
  std::size_t from = 0;
  for (const Expected& e : expected) {
    const std::int64_t want = e.film + shift;
    const auto found = onset(recorded, static_cast<std::size_t>(std::max<std::int64_t>(
                                           static_cast<std::int64_t>(from), want - 2400)),
                             e.threshold);
    ASSERT_TRUE(found) << e.what;
    EXPECT_LE(std::abs(static_cast<std::int64_t>(*found) - want), 1) << e.what;
    from = *found + 1;
  }
  // The recording on the one clock: a monitor records each click when the sink takes its
  // output frame in, which the sink's latency (about 10 ms here) is before it is heard.
  // Both streams' clocks follow the lower edge of their timing readings; the offsets are
  // printed. The clicks that once came 1 to 2 ms off came in runs where the output also ran
  // dry; with the output kept fed they stay within 0.35 ms beside a parallel build.
  for (std::int64_t second = 1; second <= 4; ++second) {
    const double heard_ns = started->host_ms * 1e6 + 1e9 * static_cast<double>(second);
    const double taken = taken_ns[second];
    const double recorded_ns = monitor.host_ns(static_cast<std::size_t>(second * kRigRate + shift));
    EXPECT_NEAR(recorded_ns, taken, 500'000.0) << "click " << second;
    EXPECT_GE(heard_ns, taken - 500'000.0) << "click " << second;
    std::cout << "click " << second << ": recorded " << (recorded_ns - taken) / 1e6
              << " ms off the output's clock, heard " << (heard_ns - taken) / 1e6
              << " ms after it was taken\n";
  }
  std::cout << "output underflows: " << engine.underflows() << "\n";
  ::testing::Test::RecordProperty("underflows", static_cast<int>(engine.underflows()));
}

// The output written two seconds ahead: a gain change that waited for the written frames,
// or a stop that let them play, would be heard only seconds later. Measured against the
// depth written ahead, the bounds hold on a busy machine too; the delays are printed.
TEST(PulseOutput, AGainChangeIsHeardAtOnceAndAStopSilencesWithinTheFlush) {
  PulseRig rig;
  ASSERT_TRUE(rig.ready());
  const DevicePtr speakers = rig_output("Rig Speakers");
  ASSERT_TRUE(speakers);
  constexpr std::uint32_t kAheadMs = 2000;
  auto channel = std::make_shared<RecordingChannel>();
  auto opened = OutputEngine::open(*speakers, OutputSettings{2, 48000, 0, kAheadMs, 1}, channel);
  ASSERT_TRUE(opened) << error_text(opened.error());
  OutputEngine& engine = **opened;
  MonitorRecording monitor("rig_out");
  ASSERT_TRUE(monitor.ready());
  ASSERT_TRUE(wait_for([&] { return monitor.frames() >= 24000; }));

  MixPlan plan;
  plan.sounds.push_back({"level", std::make_shared<const std::vector<float>>(2 * 20 * kRigRate, 0.5f),
                         2, 0, 1.0, 0, 0, 0, false});
  auto started = engine.play(plan);
  ASSERT_TRUE(started) << error_text(started.error());
  std::this_thread::sleep_for(1500ms);
  const double edited_ns = static_cast<double>(monotonic_ns());
  ASSERT_TRUE(engine.edit(started->token, MixEdit{{}, {}, {{"level", 0.5}}}));
  std::this_thread::sleep_for(1500ms);
  const double stopped_ns = static_cast<double>(monotonic_ns());
  engine.stop(started->token);
  const std::size_t recorded_at_stop = monitor.frames();
  ASSERT_TRUE(wait_for([&] { return monitor.frames() >= recorded_at_stop + 3 * kRigRate; }, 30s));
  monitor.stop();
  const auto recorded = monitor.left();

  // The recording holds silence, the level, the level halved, then silence again. A busy
  // machine may let the output run dry for a moment (silence inside a stretch, counted by
  // the underflows); and the monitor also records what the sink rendered ahead and then
  // took back when those frames were written again (old level after the new one, counted).
  std::optional<std::size_t> last_level, first_halved, last_halved;
  std::size_t taken_back = 0;
  for (std::size_t f = 0; f < recorded.size(); ++f) {
    const float v = recorded[f];
    if (std::abs(v - 0.5f) < 1e-3f) {
      if (first_halved) ++taken_back;
      last_level = f;
    } else if (std::abs(v - 0.25f) < 1e-3f) {
      ASSERT_TRUE(last_level) << "frame " << f << " holds the new level before the old one";
      if (!first_halved) first_halved = f;
      last_halved = f;
    } else {
      ASSERT_LT(std::abs(v), 1e-3f) << "frame " << f << " holds " << v;
    }
  }
  ASSERT_LT(*last_level, *last_halved) << "the old level outlived the new one";
  std::cout << taken_back << " frames of the old level after the new one\n";
  ASSERT_TRUE(first_halved && last_halved);
  // The first silent frame after the play.
  const std::size_t silent = *last_halved + 1;
  ASSERT_LT(silent, recorded.size());
  enum Stage { Halved, After };
  const std::array<std::size_t, 2> starts{*first_halved, silent};
  std::cout << "output underflows: " << engine.underflows() << "\n";
  const double heard_change_ms = (monitor.host_ns(starts[Halved]) - edited_ns) / 1e6;
  const double silent_ms = (monitor.host_ns(starts[After]) - stopped_ns) / 1e6;
  // The sink takes its frames in blocks as long as its latency, and the clocks place a
  // block's frames as if they came one by one: a frame is stamped up to that much early.
  const double block_ms = started->host_ms - engine.taken_at_ns(started->frame) / 1e6;
  std::cout << "the new gain was recorded " << heard_change_ms << " ms after the edit, the silence "
            << silent_ms << " ms after the stop (sink blocks of " << block_ms << " ms)\n";
  EXPECT_GT(heard_change_ms, -block_ms);
  EXPECT_LT(heard_change_ms, kAheadMs / 2.0);
  EXPECT_GT(silent_ms, -block_ms);
  EXPECT_LT(silent_ms, kAheadMs / 2.0);
}

TEST(PulseOutput, UnloadingTheSinkEndsTheOutputWithTheLoss) {
  PulseRig rig;
  ASSERT_TRUE(rig.ready());
  const DevicePtr surround = rig_output("Rig Surround");
  ASSERT_TRUE(surround);
  auto channel = std::make_shared<RecordingChannel>();
  const int before = rig.clients();
  auto opened = OutputEngine::open(*surround, OutputSettings{6, 48000, 2, 400, 9}, channel);
  ASSERT_TRUE(opened) << error_text(opened.error());
  EXPECT_EQ(rig.clients(), before + 1);  // the output's own connection
  ASSERT_TRUE((*opened)->play(MixPlan{}));
  ASSERT_TRUE(rig.pactl("unload-module module-null-sink"));
  ASSERT_TRUE(wait_for([&] {
    const auto m = channel->messages();
    return !m.empty() && m.back().size() == 8;
  }, 10s));
  const auto last = channel->messages().back();
  std::uint32_t kind = 0, epoch = 0;
  std::memcpy(&kind, last.data(), 4);
  std::memcpy(&epoch, last.data() + 4, 4);
  EXPECT_EQ(kind, kLossKind);
  EXPECT_EQ(epoch, 9u);
  EXPECT_TRUE((*opened)->lost());
  EXPECT_FALSE((*opened)->play(MixPlan{}));
  // The lost stream is closed with its connection, not left open until the output closes.
  EXPECT_TRUE(wait_for([&] { return rig.clients() == before; })) << rig.clients() << " clients";
}

// A steady source's capture: no false gap, and every block of its first second stamped on
// the line the later blocks follow.
TEST(PulseOutput, CaptureStampsFollowTheFittedLineFromTheFirstBlock) {
  PulseRig rig;
  ASSERT_TRUE(rig.ready());
  InvokeHarness harness;
  harness.state().manage(std::make_shared<Capture>());
  harness.state().manage(std::shared_ptr<AudioSystem>(std::make_shared<PulseSystem>()));
  // Samples taken from the open, and taken after seconds in which only the levels went,
  // while the stream read its timing at its idle pace.
  for (const int idle_seconds : {0, 3}) {
    SCOPED_TRACE(idle_seconds);
    const std::uint64_t id = idle_seconds + 1;
    auto channel = harness.channels.create("main", id);
    const Reply opened = harness.invoke(
        "audio_open", Json{{"device", "pulse:rig_sine"}, {"blocks", {{"__channel__", id}}}});
    ASSERT_EQ(opened.kind, Reply::Kind::Ok) << reply_json(opened);
    const auto blocks = [&] { return of_kind(read_capture_messages(channel->messages()), 1); };
    ASSERT_TRUE(wait_for([&] {
      return of_kind(read_capture_messages(channel->messages()), 3).size() >= 10u * idle_seconds;
    }, 30s));
    harness.invoke("audio_samples", Json{{"epoch", opened.value["epoch"]}, {"seq", 1}, {"on", true}});
    ASSERT_TRUE(wait_for([&] {
      const auto taken = blocks();
      return !taken.empty() && taken.back().f0 + taken.back().frames - taken.front().f0 >= 3 * kRigRate;
    }, 30s));
    harness.invoke("audio_close", Json{{"epoch", opened.value["epoch"]}});
    const auto messages = blocks();
    ASSERT_FALSE(messages.empty());
    const double first = messages.front().f0;
    // Nothing of the seconds before the samples were taken is sent.
    if (idle_seconds == 0) EXPECT_EQ(first, 0);
    else EXPECT_GT(first, kRigRate);
    // The steady line: the median offset of the blocks after the second second.
    std::vector<double> offsets;
    for (const auto& m : messages) {
      if (m.f0 - first >= 2 * kRigRate) offsets.push_back(m.host - m.f0 * 1000.0 / kRigRate);
    }
    ASSERT_FALSE(offsets.empty());
    std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
    const double line = offsets[offsets.size() / 2];
    // A steady source has no gap anywhere (the queue behind the stream holds what a late
    // server hands over at once).
    for (const auto& m : messages) EXPECT_EQ(m.gap, 0) << "block at frame " << m.f0;
    double worst = 0;
    for (const auto& m : messages) {
      if (m.f0 - first >= kRigRate) break;
      const double off = m.host - m.f0 * 1000.0 / kRigRate - line;
      EXPECT_NEAR(off, 0.0, 1.0) << "block at frame " << m.f0;
      worst = std::max(worst, std::abs(off));
    }
    std::cout << "first second's stamps after " << idle_seconds << " s of levels: at most "
              << worst << " ms off the steady line\n";
  }
}

}  // namespace
}  // namespace dubdesk::testing
