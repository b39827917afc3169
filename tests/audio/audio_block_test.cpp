// The byte layout of the block and loss messages, block assembly, and the audio clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/audio_block.hpp"
#include "audio/audio_clock.hpp"
#include "audio/capture_messages.hpp"
#include "support/host_doubles.hpp"

namespace dubdesk::testing {
namespace {

// Little-endian bytes of a value, for writing out the expected message by hand.
template <class T>
void append(std::vector<std::byte>& out, T value) {
  unsigned char raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  for (unsigned char b : raw) out.push_back(static_cast<std::byte>(b));
}

TEST(AudioBlockMessage, ATwoChannelBlockOfThreeFramesIsSentPlanarAfterItsHeader) {
  RecordingChannel channel;
  AudioBlock block(7, 48000, 2);
  // L0 R0 L1 R1 L2 R2, placed after a gap at frame 960, captured at 123456.5 ms.
  add_packet(block, channel, 960, 123456.5 * 1e6, true, std::vector<float>{1, -1, 2, -2, 3, -3});
  encode_audio_block(channel, block);

  std::vector<std::byte> expected;
  append<std::uint32_t>(expected, 1);
  append<std::uint32_t>(expected, 7);
  append<std::uint32_t>(expected, 48000);
  append<std::uint16_t>(expected, 2);
  append<std::uint16_t>(expected, 1);
  append<std::uint32_t>(expected, 3);
  append<double>(expected, 960.0);
  append<double>(expected, 123456.5);
  for (float s : {1.0f, 2.0f, 3.0f, -1.0f, -2.0f, -3.0f}) append<float>(expected, s);
  ASSERT_EQ(expected.size(), 60u);
  ASSERT_EQ(channel.messages().size(), 1u);
  EXPECT_EQ(channel.messages()[0], expected);

  // Sent once: the block is empty afterwards and an empty block is never sent.
  encode_audio_block(channel, block);
  EXPECT_EQ(channel.messages().size(), 1u);

  send_lost(channel, 7);
  std::vector<std::byte> lost;
  append<std::uint32_t>(lost, 2);
  append<std::uint32_t>(lost, 7);
  EXPECT_EQ(channel.messages()[1], lost);
}

TEST(AudioBlockMessage, FullBlocksHoldFortyMillisecondsOfWholePackets) {
  struct Case {
    std::uint32_t rate;
    std::uint32_t packet;
    std::vector<std::uint32_t> frames;  // of the blocks sent by 12 packets and the end
  };
  const Case cases[] = {
      {48000, 480, {1920, 1920, 1920}},
      {44100, 441, {1764, 1764, 1764}},
      {8000, 80, {320, 320, 320}},
      // Packets that do not divide 40 ms: a block closes on the packet that reaches it.
      {48000, 700, {2100, 2100, 2100, 2100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    RecordingChannel channel;
    AudioBlock block(1, c.rate, 1);
    for (std::uint64_t i = 0; i < 12; ++i) {
      add_packet(block, channel, i * c.packet, 0, false, std::vector<float>(c.packet, 0.5f));
    }
    encode_audio_block(channel, block);
    std::vector<std::uint32_t> frames;
    double next = 0;
    for (const auto& m : read_capture_messages(channel.messages())) {
      frames.push_back(m.frames);
      EXPECT_EQ(m.f0, next);
      next += m.frames;
    }
    EXPECT_EQ(frames, c.frames);
  }
}

TEST(AudioBlockMessage, AGapSendsThePartialBlockAndStartsTheNext) {
  RecordingChannel channel;
  AudioBlock block(3, 48000, 1);
  add_packet(block, channel, 0, 1e9, false, std::vector<float>(480, 0.25f));
  add_packet(block, channel, 1440, 1.02e9, true, std::vector<float>(480, 0.5f));
  encode_audio_block(channel, block);
  const auto messages = read_capture_messages(channel.messages());
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].frames, 480u);
  EXPECT_EQ(messages[0].gap, 0);
  EXPECT_EQ(messages[0].host, 1000.0);
  EXPECT_EQ(messages[1].f0, 1440.0);
  EXPECT_EQ(messages[1].gap, 1);
  EXPECT_EQ(messages[1].host, 1020.0);
}

TEST(AudioClock, AnswersTheMonotonicClockInFractionalMilliseconds) {
  const double before = monotonic_ns() / 1e6;
  const double now = audio_clock_ms();
  const double after = monotonic_ns() / 1e6;
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  // Sub-millisecond resolution: across many reads some carry a fraction.
  bool fractional = false;
  for (int i = 0; i < 100 && !fractional; ++i) fractional = std::floor(audio_clock_ms()) != audio_clock_ms();
  EXPECT_TRUE(fractional);
}

}  // namespace
}  // namespace dubdesk::testing
