/*
 * Turns the raw bytes sent on a capture channel into structs that tests can compare, and supplies
 * a polling wait for messages that arrive from another thread. The readers share field(), which
 * copies a value from a fixed offset and yields zero where the bytes run out, so a truncated
 * message reads as zeros.
 */
#include "audio/capture_messages.hpp"

#include <cstring>
#include <thread>

namespace dubdesk::testing {
namespace {

template <class T>
T field(const std::vector<std::byte>& bytes, std::size_t at) {
  T value{};
  // Copied with memcpy because offsets such as 20 are not aligned for a double.
  if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

}  // namespace

CaptureMessage read_capture_message(const std::vector<std::byte>& bytes) {
  CaptureMessage message;
  message.size = bytes.size();
  message.kind = field<std::uint32_t>(bytes, 0);
  message.epoch = field<std::uint32_t>(bytes, 4);
  // Other kinds share just the kind and epoch, so the rest keeps its defaults.
  if (message.kind != 1) return message;
  message.rate = field<std::uint32_t>(bytes, 8);
  message.channels = field<std::uint16_t>(bytes, 12);
  message.gap = field<std::uint16_t>(bytes, 14);
  message.frames = field<std::uint32_t>(bytes, 16);
  message.f0 = field<double>(bytes, 20);
  message.host = field<double>(bytes, 28);
  for (std::size_t at = 36; at + 4 <= bytes.size(); at += 4) {
    message.samples.push_back(field<float>(bytes, at));
  }
  return message;
}

std::vector<CaptureMessage> read_capture_messages(const std::vector<std::vector<std::byte>>& all) {
  std::vector<CaptureMessage> messages;
  for (const auto& bytes : all) messages.push_back(read_capture_message(bytes));
  return messages;
}

std::vector<CaptureMessage> of_kind(const std::vector<CaptureMessage>& all, std::uint32_t kind) {
  std::vector<CaptureMessage> kept;
  for (const CaptureMessage& message : all) {
    if (message.kind == kind) kept.push_back(message);
  }
  return kept;
}

std::vector<LevelFigures> level_figures(const std::vector<std::byte>& bytes, std::uint32_t& frames) {
  frames = field<std::uint32_t>(bytes, 16);
  std::vector<LevelFigures> figures(field<std::uint16_t>(bytes, 12));
  // The figures follow a 20-byte header, 24 bytes per channel: 68 bytes for stereo.
  std::size_t at = 20;
  for (LevelFigures& f : figures) {
    f = {field<double>(bytes, at), field<double>(bytes, at + 8), field<float>(bytes, at + 16),
         field<float>(bytes, at + 20)};
    at += 24;
  }
  return figures;
}

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    // Checked after the condition, so even zero patience tests it once.
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace dubdesk::testing
