// The capture stream over the scripted device layer: where each packet lands on the frame
// timeline, how a capture ends, the order of stops and opens, the open's refusals, and the
// levels that go to the page whether or not it takes the samples.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/capture.hpp"
#include "audio/capture_messages.hpp"
#include "audio/fake_audio.hpp"
#include "support/json_values.hpp"
#include "support/invoke_harness.hpp"

namespace dubdesk::testing {
namespace {

using namespace std::chrono_literals;

constexpr double kMs = 1'000'000.0;  // nanoseconds
// A start other than zero, so that a block's host time of 5000 ms can be told from a field left
// unset.
constexpr double kStart = 5'000 * kMs;
// Four packets fill a block of 1920 frames (40 ms), and ten make up the 4800 frames (100 ms) of a
// levels message.
constexpr std::uint32_t kPacket = 480;  // 10 ms at 48000 Hz

// Samples that tell packets apart: packet p holds p * 1000 + 0, 1, 2, …
std::vector<float> packet_samples(int index, std::uint32_t frames = kPacket,
                                  std::uint16_t channels = 1) {
  std::vector<float> samples(std::size_t{frames} * channels);
  // Mono packets of 480 samples stay below the next thousand: packet 3 holds 3000 to 3479. A
  // block's first sample therefore names the packet it began with.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(index * 1000 + i);
  return samples;
}

// Runs the audio commands against fake devices. The capture and the fake system are registered
// with the harness and also kept as members, so a test can go through the commands or call the
// capture functions directly.
class CaptureFixture : public ::testing::Test {
 protected:
  CaptureFixture() {
    harness.state().manage(capture);
    // Converted to the base pointer first, so that manage() receives an AudioSystem and not a
    // FakeSystem.
    harness.state().manage(std::shared_ptr<AudioSystem>(system));
    system->spec.inputs = {mic, other};
    system->spec.default_input = mic;
  }

  // Opens the device and, unless told otherwise, takes its samples as a page's capture does.
  Reply open(const std::string& device, std::uint64_t channel_id, bool samples = true) {
    // The channel travels as an object holding its number. A test has to create that channel
    // first, or the open is refused with "no such channel".
    Json args = {{"device", device}, {"blocks", {{"__channel__", channel_id}}}};
    Reply opened = harness.invoke("audio_open", args);
    if (samples && opened.kind == Reply::Kind::Ok) {
      // The number rises with each request because one with a lower number than an earlier request
      // is ignored. A refused open has no epoch, so nothing is taken then.
      take(opened.value["epoch"].get<std::uint32_t>(), ++seq, true);
    }
    return opened;
  }
  Json take(std::uint32_t epoch, std::uint64_t at_seq, bool on) {
    return reply_json(harness.invoke("audio_samples", Json{{"epoch", epoch}, {"seq", at_seq}, {"on", on}}));
  }
  // Answers null for an unknown or outdated epoch too, so the reply alone does not show that a
  // capture was stopped; tests look at the stream's dropped() for that.
  Json close(std::uint32_t epoch) {
    return reply_json(harness.invoke("audio_close", Json{{"epoch", epoch}}));
  }

  InvokeHarness harness;
  std::uint64_t seq = 0;
  std::shared_ptr<Capture> capture = std::make_shared<Capture>();
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  std::shared_ptr<FakeDevice> mic =
      std::make_shared<FakeDevice>(FakeDeviceSpec{"fake:mic", "Desk Microphone"});
  std::shared_ptr<FakeDevice> other =
      std::make_shared<FakeDevice>(FakeDeviceSpec{"fake:other", "Booth Microphone"});
};

// What the device delivers, in order.
struct Step {
  enum Kind { Packet, Error } kind = Packet;
  double at_ms = 0;  // Packet: capture time after the start
  StreamErrorKind error = StreamErrorKind::Xrun;
};
Step packet_at(double ms) { return {Step::Packet, ms}; }
Step error(StreamErrorKind kind) { return {Step::Error, 0, kind}; }

// The part of a block message that shows its placement. The defaulted comparison lets a whole
// expected timeline be checked with one EXPECT_EQ.
struct Block {
  double f0;
  std::uint32_t frames;
  std::uint16_t gap;
  bool operator==(const Block&) const = default;
};

struct PlacementCase {
  std::string name;
  std::vector<Step> steps;
  std::vector<Block> blocks;
  // Also used as a number: a lost capture sends one more message than it has blocks.
  bool lost;  // else the capture is stopped after the steps
};

// Each case opens the microphone afresh, plays its steps into the stream, ends the capture by a
// loss or a close, and then compares the messages with the expected blocks.
TEST_F(CaptureFixture, PacketsArePlacedOnTheFrameTimelineAndTheCaptureEndsAsItShould) {
  using K = StreamErrorKind;
  // A flagged packet is placed by its own time. After one packet the count stands at 480 frames,
  // or 10 ms; a packet at 25 ms is 15 ms late, which is 720 frames, so it lands on 1200. At 2010
  // ms it is 2000 ms late and lands on 480 + 96000 = 96480. Without a flag lateness is ignored up
  // to a limit: 20 ms changes nothing, but the packet at 2030.001 ms, due at 20 ms, ends the
  // capture.
  const std::vector<PlacementCase> cases = {
      {"contiguous packets fill 40 ms blocks",
       {packet_at(0), packet_at(10), packet_at(20), packet_at(30), packet_at(40), packet_at(50)},
       {{0, 1920, 0}, {1920, 960, 0}}, false},
      {"early and late packets continue the count: a stamp's step is no loss",
       {packet_at(0), packet_at(4), packet_at(19), packet_at(29)}, {{0, 1920, 0}}, false},
      {"an unflagged packet 7 ms late continues the count",
       {packet_at(0), packet_at(10), packet_at(27), packet_at(30)}, {{0, 1920, 0}}, false},
      {"an unflagged packet 20 ms late continues the count",
       {packet_at(0), packet_at(10), packet_at(40)}, {{0, 1440, 0}}, false},
      {"a flagged packet on time is a gap without a jump",
       {packet_at(0), error(K::Xrun), packet_at(10)}, {{0, 480, 0}, {480, 480, 1}}, false},
      {"a flagged early packet does not jump back",
       {packet_at(0), error(K::Xrun), packet_at(3)}, {{0, 480, 0}, {480, 480, 1}}, false},
      {"a flagged late packet jumps by its lateness",
       {packet_at(0), error(K::Xrun), packet_at(25)}, {{0, 480, 0}, {1200, 480, 1}}, false},
      {"only the next stored packet carries the flag",
       {packet_at(0), error(K::Xrun), error(K::Xrun), packet_at(10), packet_at(20)},
       {{0, 480, 0}, {480, 960, 1}}, false},
      {"a refused real-time thread changes nothing",
       {packet_at(0), error(K::RealtimeDenied), packet_at(10)}, {{0, 960, 0}}, false},
      {"a flagged packet exactly 2 s late is still a gap",
       {packet_at(0), error(K::Xrun), packet_at(2010)}, {{0, 480, 0}, {96480, 480, 1}}, false},
      {"more than 2 s late loses the capture after its last block",
       {packet_at(0), packet_at(10), packet_at(2030.001)}, {{0, 960, 0}}, true},
      {"a device that goes away ends the capture once its packets are sent",
       {packet_at(0), packet_at(10), error(K::DeviceGone)}, {{0, 960, 0}}, true},
      {"a failure of the sound system ends it the same way",
       {packet_at(0), error(K::Backend)}, {{0, 480, 0}}, true},
      {"a loss right after a full block sends no empty block",
       {packet_at(0), packet_at(10), packet_at(20), packet_at(30), error(K::DeviceGone)},
       {{0, 1920, 0}}, true},
  };
  // Rises with each case, so messages of an earlier case cannot be counted in a later one.
  std::uint64_t channel_id = 0;
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto channel = harness.channels.create("main", ++channel_id);
    const Reply opened = open("fake:mic", channel_id);
    ASSERT_EQ(opened.kind, Reply::Kind::Ok) << reply_json(opened);
    const auto epoch = opened.value["epoch"].get<std::uint32_t>();
    auto stream = mic->wait_started();
    ASSERT_TRUE(stream);
    int index = 0;
    for (const Step& step : c.steps) {
      if (step.kind == Step::Packet) {
        // The index advances for packets but not for errors, so sample values stay consecutive
        // across an error step.
        ASSERT_TRUE(stream->packet(packet_samples(index++), kStart + step.at_ms * kMs));
      } else {
        ASSERT_TRUE(stream->error(step.error));
      }
    }
    if (c.lost) {
      // The capture thread drops the stream by itself after a loss, at no fixed moment, so this
      // has to wait.
      ASSERT_TRUE(wait_for([&] { return stream->dropped(); }));
    } else {
      EXPECT_EQ(close(epoch), parse(R"({"ok":null})"));
      // No wait here: the close answers after the stream has been dropped.
      EXPECT_TRUE(stream->dropped());
    }
    ASSERT_TRUE(wait_for([&] { return channel->messages().size() >= c.blocks.size() + c.lost; }));
    const auto messages = read_capture_messages(channel->messages());
    std::vector<Block> blocks;
    for (const auto& m : messages) {
      if (m.kind == 1) blocks.push_back({m.f0, m.frames, m.gap});
    }
    EXPECT_EQ(blocks, c.blocks);
    // The wait above accepts more messages than expected; this exact count catches an empty block
    // or a loss message that should not be there.
    ASSERT_EQ(messages.size(), c.blocks.size() + (c.lost ? 1 : 0));
    if (c.lost) {
      EXPECT_EQ(messages.back().kind, 2u);
      EXPECT_EQ(messages.back().epoch, epoch);
      // A loss message is just its kind and epoch, four bytes each.
      EXPECT_EQ(messages.back().size, 8u);
      // A lost capture stays on record until it is closed.
      EXPECT_EQ(close(epoch), parse(R"({"ok":null})"));
    }
    // Each block starts at a packet: its first sample, its time, its epoch.
    int first_packet = 0;
    // Follows the packets, not the frame timeline. A block of 1920 frames moves the index on by 4,
    // so the next must begin with sample 4000. After a jump to frame 1200 the second block still
    // begins with 1000, as packet 1 was the next one delivered.
    for (const auto& m : messages) {
      if (m.kind != 1) continue;
      EXPECT_EQ(m.epoch, epoch);
      EXPECT_EQ(m.rate, 48000u);
      EXPECT_EQ(m.channels, 1);
      EXPECT_EQ(m.samples.front(), static_cast<float>(first_packet * 1000));
      first_packet += static_cast<int>(m.frames / kPacket);
    }
    // The first block carries the capture time of its first packet, converted from nanoseconds to
    // 5000 ms.
    EXPECT_DOUBLE_EQ(messages.front().host, kStart / kMs);
  }
}

// A channel whose sends wait while it is held, as a page that does not keep up.
class HeldChannel : public Channel {
 public:
  bool send(std::span<const std::byte> message) override {
    std::unique_lock lock(mutex_);
    // The wait gives up the mutex, so release() and messages() can get in while a send is stuck.
    // The predicate lets a send pass straight through when nothing is held.
    released_.wait(lock, [&] { return !held_; });
    // Copied, because the span does not own its bytes. It is stored after the wait, so messages()
    // does not show a message that is still held back.
    messages_.emplace_back(message.begin(), message.end());
    return true;
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    released_.notify_all();
  }
  std::vector<std::vector<std::byte>> messages() {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, since the capture thread may append at the same time.
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::vector<std::vector<std::byte>> messages_;
};

// Calls the capture functions directly, because the held channel is not one that the harness
// created and the audio_open command could find.
TEST_F(CaptureFixture, AStalledConsumerDropsWhatDoesNotFitAndMarksTheNextPacket) {
  auto channel = std::make_shared<HeldChannel>();
  // Held before the open, so that the very first message already gets stuck.
  channel->hold();
  auto opened = open_input(*capture, *system, "fake:mic", channel);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(take_samples(*capture, opened->epoch, 1, true));
  auto stream = mic->wait_started();
  ASSERT_TRUE(stream);
  int index = 0;
  // The time follows the index, including packets that find no room. packet() answers true for
  // those as well, so the loss has to show in the messages.
  auto push = [&] {
    ASSERT_TRUE(stream->packet(packet_samples(index), kStart + index * 10 * kMs));
    ++index;
  };
  // The first block waits in the channel; then four seconds (400 packets) fill the ring;
  // ten more packets find no room.
  constexpr int kRingPackets = 400;
  for (int i = 0; i < 4; ++i) push();
  // Gives the capture thread time to take the first four packets and get stuck sending them. If
  // they were still in the ring, fewer of the next 400 would fit and the counts below would be
  // off.
  std::this_thread::sleep_for(100ms);
  for (int i = 0; i < kRingPackets + 10; ++i) push();
  channel->release();
  // The stored packets drain; the next one is placed by its own time, after a gap.
  constexpr std::size_t kDrained = kRingPackets / 4;  // blocks of four packets
  // Every ten packets a levels message goes too; only the blocks are counted here.
  const auto blocks = [&] { return of_kind(read_capture_messages(channel->messages()), 1); };
  // The ring must have drained before the next push, or that packet could be dropped too. The 400
  // stored packets make 100 blocks, plus the one that was held.
  ASSERT_TRUE(wait_for([&] { return blocks().size() == 1 + kDrained; }));
  push();
  // Stopping sends the partial block with the last packet before it returns, so the messages can
  // be read without another wait.
  stop_capture(*capture, opened->epoch);
  const auto messages = blocks();
  ASSERT_EQ(messages.size(), kDrained + 2);
  // The 101 full blocks run on without a gap: the last starts at frame 192000 and ends at 193920,
  // which is 404 packets.
  for (std::size_t i = 0; i < kDrained + 1; ++i) {
    EXPECT_EQ(messages[i].f0, i * 1920.0);
    EXPECT_EQ(messages[i].gap, 0);
  }
  // The next packet has index 414 and lands on frame 414 * 480 = 198720, which is 4800 frames past
  // the stored ones: exactly the ten dropped packets.
  const int next = 4 + kRingPackets + 10;
  EXPECT_EQ(messages.back().gap, 1);
  EXPECT_EQ(messages.back().f0, next * double{kPacket});
  EXPECT_EQ(messages.back().samples.front(), next * 1000.0f);
}

// A stereo packet: a 1 kHz sine of amplitude 0.5 on the left; silence on the right, with
// one sample that is no number in packet 3.
std::vector<float> sine_packet(int index) {
  std::vector<float> samples(2 * std::size_t{kPacket});
  for (std::uint32_t i = 0; i < kPacket; ++i) {
    // Counts from the start of the stream, so the sine runs on across packets. One period is 48
    // frames, and frame 12 hits the crest, so the sample peak is 0.5.
    const double n = double{kPacket} * index + i;
    samples[2 * i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * n / 48000));
    // Sits in the part covered by the first levels message, whose right channel must still read as
    // zero.
    samples[2 * i + 1] = index == 3 && i == 7 ? std::numeric_limits<float>::quiet_NaN() : 0.0F;
  }
  return samples;
}

TEST_F(CaptureFixture, TheLevelsGoAlwaysAndTheSamplesOnlyWhileThePageTakesThem) {
  auto stereo = std::make_shared<FakeDevice>(
      FakeDeviceSpec{"fake:stereo", "Stereo", DeviceConfig{2, 48000, SampleFormat::F32}});
  system->spec.inputs = {stereo};
  auto channel = harness.channels.create("main", 1);
  // Opened without taking samples, so that the first 20 packets can show levels going out alone.
  const Reply opened = open("fake:stereo", 1, false);
  ASSERT_EQ(opened.kind, Reply::Kind::Ok) << reply_json(opened);
  const auto epoch = opened.value["epoch"].get<std::uint32_t>();
  auto stream = stereo->wait_started();
  ASSERT_TRUE(stream);
  int index = 0;
  auto push = [&](int packets) {
    for (int k = 0; k < packets; ++k, ++index) {
      ASSERT_TRUE(stream->packet(sine_packet(index), kStart + index * 10 * kMs));
    }
  };
  const auto of = [&](std::uint32_t kind) { return of_kind(read_capture_messages(channel->messages()), kind); };

  // 200 ms that nobody takes: two levels messages of 100 ms, no samples.
  push(20);
  ASSERT_TRUE(wait_for([&] { return channel->messages().size() == 2; }));
  const auto levels = of(3);
  ASSERT_EQ(levels.size(), 2u);
  for (const auto& m : levels) {
    EXPECT_EQ(m.epoch, epoch);
    // A 20-byte header and 24 bytes of figures for each of the two channels, 68 in total.
    EXPECT_EQ(m.size, 20u + 2 * 24);
  }
  std::uint32_t frames = 0;
  const auto figures = level_figures(channel->messages()[1], frames);
  // Ten packets of 480 frames.
  EXPECT_EQ(frames, 4800u);
  ASSERT_EQ(figures.size(), 2u);
  // The sine's loudness is its level less 3.01 dB; its mean square is an eighth.
  EXPECT_NEAR(-0.691 + 10 * std::log10(figures[0].weighted / frames), 20 * std::log10(0.5) - 3.01, 0.05);
  // The mean square of a sine is half its squared amplitude: 0.5 * 0.5 / 2 = 0.125.
  EXPECT_NEAR(figures[0].squares / frames, 0.125, 1e-4);
  EXPECT_NEAR(figures[0].peak, 0.5, 1e-6);
  // The true peak may lie between samples, so it cannot be below the sample peak. For this slow
  // sine it must stay close to it.
  EXPECT_GE(figures[0].true_peak, figures[0].peak);
  EXPECT_LT(figures[0].true_peak, 0.51);
  std::uint32_t first_frames = 0;
  const auto first = level_figures(channel->messages()[0], first_frames);
  // The first message covers packet 3 with its NaN. Exact zeros show that the value counted as
  // silence; added to a sum, it would have made the whole figure NaN.
  for (const auto& silent : {first[1], figures[1]}) {
    EXPECT_EQ(silent.weighted, 0);
    EXPECT_EQ(silent.squares, 0);
    EXPECT_EQ(silent.peak, 0);
    EXPECT_EQ(silent.true_peak, 0);
  }

  // The thread reads the wish as it takes each packet; each levels message tells that it
  // has taken ten more.
  const auto pushed = [&](int packets, std::size_t levels_sent) {
    push(packets);
    // Without this wait a following take() could change the wish while pushed packets were still
    // in the ring, and the block boundaries would vary from run to run.
    ASSERT_TRUE(wait_for([&] { return of(3).size() == levels_sent; }));
  };
  // Taken from the next packet on: the blocks start there, on the frame timeline.
  EXPECT_EQ(take(epoch, 5, true), parse(R"({"ok":true})"));
  // Packets 20 to 29, the first that are taken.
  pushed(10, 3);
  // A request overtaken by a later one changes nothing.
  EXPECT_EQ(take(epoch, 4, false), parse(R"({"ok":true})"));
  // Packets 30 to 49, still taken. They bring the number of levels messages to five.
  pushed(20, 5);
  // Let go: what was gathered goes with the next packet, and nothing after it.
  EXPECT_EQ(take(epoch, 6, false), parse(R"({"ok":true})"));
  // Packets 50 to 59: levels go out for them, but their samples do not.
  pushed(10, 6);
  EXPECT_EQ(close(epoch), parse(R"({"ok":null})"));
  std::vector<Block> blocks;
  for (const auto& m : of(1)) blocks.push_back({m.f0, m.frames, m.gap});
  std::vector<Block> expected;
  // The 30 taken packets, 20 to 49, make seven full blocks starting at packets 20, 24 and so on up
  // to 44.
  for (int first = 20; first < 48; first += 4) expected.push_back({first * double{kPacket}, 4 * kPacket, 0});
  // Packets 48 and 49 were gathered when the page let go, so they form a last block of 960 frames.
  expected.push_back({48.0 * kPacket, 2 * kPacket, 0});
  EXPECT_EQ(blocks, expected);
  const auto first_block = of(1).front();
  // Packet 20 was captured 200 ms after the start, so the host time is 5200 ms.
  EXPECT_EQ(first_block.host, (kStart + 200 * kMs) / kMs);
  EXPECT_EQ(first_block.samples.front(), sine_packet(20).front());
  // No capture of that epoch: nothing to take.
  EXPECT_EQ(take(epoch, 7, true), parse(R"({"ok":false})"));
}

// Runs three captures in turn and checks that closing by epoch affects just the capture with that
// epoch, and that a stopped capture has delivered what it gathered by the time the stopping call
// answers.
TEST_F(CaptureFixture, OpensAndClosesFollowTheirEpochs) {
  auto first_channel = harness.channels.create("main", 1);
  auto second_channel = harness.channels.create("main", 2);
  const Reply first = open("fake:mic", 1);
  ASSERT_EQ(first.kind, Reply::Kind::Ok);
  const auto first_epoch = first.value["epoch"].get<std::uint32_t>();
  auto stream = mic->wait_started();
  // One packet is a quarter of a block, so it stays unsent until something stops this capture.
  ASSERT_TRUE(stream->packet(packet_samples(0), kStart));

  // An unknown, a zero or a future epoch closes nothing.
  for (std::uint32_t epoch : {0u, first_epoch + 100}) {
    EXPECT_EQ(close(epoch), parse(R"({"ok":null})"));
  }
  // The stream is still open, so neither of those closes touched the running capture.
  EXPECT_FALSE(stream->dropped());

  // Opening again stops the first capture: its last block arrives before the answer, and
  // no loss message follows it.
  const Reply second = open("fake:other", 2);
  ASSERT_EQ(second.kind, Reply::Kind::Ok);
  EXPECT_TRUE(stream->dropped());
  const auto first_messages = read_capture_messages(first_channel->messages());
  // Exactly one message, the partial block. A second would be a loss message, which belongs to
  // captures that end by themselves.
  ASSERT_EQ(first_messages.size(), 1u);
  EXPECT_EQ(first_messages[0].kind, 1u);
  EXPECT_EQ(first_messages[0].frames, kPacket);
  const auto second_epoch = second.value["epoch"].get<std::uint32_t>();
  // Epochs rise from one open to the next, which is what lets a late close be told from a current
  // one.
  EXPECT_GT(second_epoch, first_epoch);
  EXPECT_EQ(second.value, Json::parse(R"({"epoch":)" + std::to_string(second_epoch) +
                                      R"(,"id":"fake:other","label":"Booth Microphone",)"
                                      R"("channels":1,"rate":48000,"server":"Test Server"})"));

  // The stale epoch leaves the new capture running.
  auto other_stream = other->wait_started();
  // Answers like a successful close; the packet accepted afterwards shows that the second capture
  // is still running.
  EXPECT_EQ(close(first_epoch), parse(R"({"ok":null})"));
  ASSERT_TRUE(other_stream->packet(packet_samples(0), kStart));
  EXPECT_FALSE(other_stream->dropped());
  EXPECT_EQ(close(second_epoch), parse(R"({"ok":null})"));
  EXPECT_TRUE(other_stream->dropped());
  EXPECT_EQ(read_capture_messages(second_channel->messages()).size(), 1u);

  // A capture stopped right after a full block sends nothing more.
  auto third_channel = harness.channels.create("main", 3);
  const Reply third = open("fake:mic", 3);
  ASSERT_EQ(third.kind, Reply::Kind::Ok);
  stream = mic->wait_started();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(stream->packet(packet_samples(i), kStart + i * 10 * kMs));
  // The full block has to arrive before the close, which shows that it was sent for being full and
  // not because of the stop.
  ASSERT_TRUE(wait_for([&] { return third_channel->messages().size() == 1; }));
  EXPECT_EQ(close(third.value["epoch"].get<std::uint32_t>()), parse(R"({"ok":null})"));
  // Nothing was left over after 4 * 480 = 1920 frames, so the stop must not send an empty block.
  EXPECT_EQ(third_channel->messages().size(), 1u);
}

TEST_F(CaptureFixture, TheDefaultInputIsOpenedByItsIdentifier) {
  harness.channels.create("main", 1);
  // A null device asks for the default input, and the reply then names the actual device.
  Json args = {{"device", nullptr}, {"blocks", {{"__channel__", 1}}}};
  const Reply opened = harness.invoke("audio_open", args);
  ASSERT_EQ(opened.kind, Reply::Kind::Ok) << reply_json(opened);
  EXPECT_EQ(opened.value["id"], "fake:mic");
  EXPECT_EQ(opened.value["label"], "Desk Microphone");
  // Without a "device" member as well.
  const Reply again = harness.invoke("audio_open", Json{{"blocks", {{"__channel__", 1}}}});
  EXPECT_EQ(again.value["id"], "fake:mic");
  stop_capture(*capture, std::nullopt);
}

TEST_F(CaptureFixture, EachOfTheTwelveRatesRecordsInFortyMillisecondBlocks) {
  const std::uint32_t rates[] = {8000,  11025, 16000, 22050,  24000,  32000,
                                 44100, 48000, 88200, 96000, 176400, 192000};
  std::uint64_t channel_id = 0;
  for (const std::uint32_t rate : rates) {
    SCOPED_TRACE(rate);
    auto device = std::make_shared<FakeDevice>(
        FakeDeviceSpec{"fake:rated", "Rated", DeviceConfig{2, rate, SampleFormat::F32}});
    // Replaces the whole list, so the identifier, which is the same for each rate, leads to this
    // rate's device.
    system->spec.inputs = {device};
    auto channel = harness.channels.create("main", ++channel_id);
    const Reply opened = open("fake:rated", channel_id);
    ASSERT_EQ(opened.kind, Reply::Kind::Ok) << reply_json(opened);
    EXPECT_EQ(opened.value["rate"], rate);
    EXPECT_EQ(opened.value["channels"], 2);
    // Packets of 10 ms, rounded down; a block is sent once it holds rate / 25 frames.
    const std::uint32_t frames = rate / 100;
    auto stream = device->wait_started();
    // Five packets, because four can fall short through the rounding: at 11025 Hz they hold 440
    // frames, and the fifth closes the block at 550. At 48000 Hz four are enough and the fifth
    // stays behind.
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(stream->packet(packet_samples(i, frames, 2), kStart + i * 10 * kMs));
    }
    ASSERT_TRUE(wait_for([&] { return !channel->messages().empty(); }));
    const auto messages = read_capture_messages(channel->messages());
    EXPECT_EQ(messages.front().rate, rate);
    EXPECT_GE(messages.front().frames, rate / 25);
    // A block closes on the packet that reaches the mark, so it can run over by less than one
    // packet.
    EXPECT_LT(messages.front().frames, rate / 25 + frames);
    stop_capture(*capture, std::nullopt);
  }
}

TEST_F(CaptureFixture, AnOpenIsRefusedWithTheCauseAndLeavesNoCaptureRunning) {
  struct Case {
    std::string name;
    // Changes the fake system after the first capture has opened, to bring about the failure.
    std::function<void(FakeSystemSpec&)> arrange;
    // Without a value the request has no "device" member, which asks for the default input.
    std::optional<std::string> device;
    std::string reply;
  };
  auto device = [](FakeDeviceSpec spec) { return std::make_shared<FakeDevice>(std::move(spec)); };
  // Makes the given device both the one listed input and the default.
  auto only = [](std::shared_ptr<FakeDevice> d) {
    return [d](FakeSystemSpec& s) {
      s.inputs = {d};
      s.default_input = d;
    };
  };
  const DeviceConfig mono{1, 48000, SampleFormat::F32};
  // A failed listing is reported in two ways: as audio.devices when the error is plain, and as
  // audio.micUnavailable when its second member is true. Identifiers must match exactly, including
  // case, and one that matches nothing gives audio.micMissing, whereas a missing default gives
  // audio.noMicrophone.
  const std::vector<Case> cases = {
      {"no default input", [](FakeSystemSpec& s) { s.default_input = nullptr; }, std::nullopt,
       R"({"err":{"code":"audio.noMicrophone"}})"},
      {"a default input without an identifier",
       [&](FakeSystemSpec& s) { s.default_input = device({std::nullopt, "Nameless"}); },
       std::nullopt, R"({"err":{"code":"audio.noMicrophone"}})"},
      {"the devices cannot be listed",
       [](FakeSystemSpec& s) { s.list_failure = DeviceError{"no enumerator"}; }, "fake:mic",
       R"({"err":{"code":"audio.devices","params":{"detail":"no enumerator"}}})"},
      {"a device that is gone", [](FakeSystemSpec&) {}, "fake:unplugged",
       R"({"err":{"code":"audio.micMissing"}})"},
      {"an identifier differing only in case", [](FakeSystemSpec&) {}, "fake:MIC",
       R"({"err":{"code":"audio.micMissing"}})"},
      {"devices without an identifier are passed over",
       [&](FakeSystemSpec& s) { s.inputs.insert(s.inputs.begin(), device({std::nullopt, "x"})); },
       "fake:none", R"({"err":{"code":"audio.micMissing"}})"},
      {"no input configuration",
       only(device({"fake:x", "X", tl::unexpected(DeviceError{"no input"})})), "fake:x",
       R"({"err":{"code":"audio.micUnavailable","params":{"detail":"no input"}}})"},
      {"16-bit samples", only(device({"fake:x", "X", DeviceConfig{1, 48000, SampleFormat::I16}})),
       "fake:x", R"({"err":{"code":"audio.format","params":{"format":"i16"}}})"},
      {"64-bit samples", only(device({"fake:x", "X", DeviceConfig{1, 48000, SampleFormat::F64}})),
       "fake:x", R"({"err":{"code":"audio.format","params":{"format":"f64"}}})"},
      {"a rate outside the twelve",
       only(device({"fake:x", "X", DeviceConfig{2, 37800, SampleFormat::F32}})), "fake:x",
       R"({"err":{"code":"audio.rate","params":{"rate":37800}}})"},
      {"a rate between two of the twelve",
       only(device({"fake:x", "X", DeviceConfig{1, 12000, SampleFormat::F32}})), "fake:x",
       R"({"err":{"code":"audio.rate","params":{"rate":12000}}})"},
      {"no channels", only(device({"fake:x", "X", DeviceConfig{0, 48000, SampleFormat::F32}})),
       "fake:x",
       R"({"err":{"code":"audio.micUnavailable","params":{"detail":"the device reports no channels"}}})"},
      {"the stream cannot be built",
       only(device({"fake:x", "X", mono, {}, DeviceError{"device busy"}})), "fake:x",
       R"({"err":{"code":"audio.micUnavailable","params":{"detail":"device busy"}}})"},
      {"the stream cannot be started",
       only(device({"fake:x", "X", mono, {}, std::nullopt, DeviceError{"start refused"}})),
       "fake:x", R"({"err":{"code":"audio.micUnavailable","params":{"detail":"start refused"}}})"},
      {"a sound system that does not answer the listing",
       [](FakeSystemSpec& s) { s.list_failure = DeviceError{"no answer in 3000 ms", true}; },
       "fake:mic",
       R"({"err":{"code":"audio.micUnavailable","params":{"detail":"no answer in 3000 ms"}}})"},
      {"nor the question for the default",
       [](FakeSystemSpec& s) { s.default_failure = DeviceError{"no answer in 3000 ms", true}; },
       std::nullopt,
       R"({"err":{"code":"audio.micUnavailable","params":{"detail":"no answer in 3000 ms"}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A capture runs before each failed open; the open stops it first.
    system->spec = FakeSystemSpec{{mic}, {}, mic};
    auto running = harness.channels.create("main", 1);
    ASSERT_EQ(open("fake:mic", 1).kind, Reply::Kind::Ok);
    auto stream = mic->wait_started();
    // Has to come after the good open, which needs the working devices, and before the one that
    // must fail.
    c.arrange(system->spec);
    Json args = {{"blocks", {{"__channel__", 1}}}};
    if (c.device) args["device"] = *c.device;
    EXPECT_EQ(reply_json(harness.invoke("audio_open", args)), parse(c.reply));
    // The earlier capture is gone although the new open failed, even where the device could not be
    // found.
    EXPECT_TRUE(stream->dropped());
    // The slot is empty: the earlier capture is not put back, and the failed one leaves nothing
    // behind.
    EXPECT_FALSE(capture->running.lock().value()->has_value());
  }
}

TEST_F(CaptureFixture, ArgumentsAreCheckedBeforeAnythingOpens) {
  // Arguments of a wrong type or missing give a plain string as "err". A well-formed channel
  // number that matches no channel passes the decoding and is refused with a code.
  const struct {
    Json args;
    std::string reply;
  } cases[] = {
      {Json{{"device", "fake:mic"}}, R"({"err":"invalid args `blocks` for command `audio_open`: command audio_open missing required key blocks"})"},
      {Json{{"device", 7}, {"blocks", {{"__channel__", 1}}}},
       R"({"err":"invalid args `device` for command `audio_open`: expected a string, found the number 7"})"},
      {Json{{"blocks", "1"}}, R"({"err":"invalid args `blocks` for command `audio_open`: expected a channel, found a string"})"},
      {Json{{"blocks", {{"__channel__", 99}}}},
       R"({"err":{"code":"request.invalid","params":{"detail":"blocks: no such channel"}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(reply_json(harness.invoke("audio_open", c.args)), parse(c.reply));
  }
  // 4294967296 is 2^32, one more than 32 bits can hold. It has to be refused; cut to 32 bits it
  // would become epoch 0.
  EXPECT_EQ(reply_json(harness.invoke("audio_close", Json{{"epoch", 4294967296}})),
            parse(R"({"err":"invalid args `epoch` for command `audio_close`: expected a 32-bit unsigned integer, found the number 4294967296"})"));
  // No stream on the microphone was opened and given up again along the way.
  EXPECT_EQ(mic->dropped(), 0);
}

}  // namespace
}  // namespace dubdesk::testing
