#pragma once
// Reading back the messages a capture sent on its channel.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace dubdesk::testing {

struct CaptureMessage {
  std::uint32_t kind = 0;
  std::uint32_t epoch = 0;
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  std::uint16_t gap = 0;
  std::uint32_t frames = 0;
  double f0 = 0;
  double host = 0;
  std::vector<float> samples;  // planar, as sent
  std::size_t size = 0;        // bytes of the whole message
};

CaptureMessage read_capture_message(const std::vector<std::byte>& bytes);
std::vector<CaptureMessage> read_capture_messages(const std::vector<std::vector<std::byte>>& all);
std::vector<CaptureMessage> of_kind(const std::vector<CaptureMessage>& all, std::uint32_t kind);

// One channel's figures of a levels message.
struct LevelFigures {
  double weighted = 0;
  double squares = 0;
  float peak = 0;
  float true_peak = 0;
};

// The channels' figures of a levels message (kind 3); its frames are in `frames`.
std::vector<LevelFigures> level_figures(const std::vector<std::byte>& bytes, std::uint32_t& frames);

// Waits until the condition holds (as the capture thread delivers); false after the patience.
bool wait_for(const std::function<bool()>& condition,
              std::chrono::milliseconds patience = std::chrono::seconds(10));

}  // namespace dubdesk::testing
