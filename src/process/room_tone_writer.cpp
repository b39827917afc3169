/*
 * Joins leftover and new bytes into whole frames, then adds one fill value per frame to each of
 * its channels. position_ counts frames across writes and cursor_ only moves forward, so the spans
 * must be in order and a writer serves one render.
 */
#include "process/room_tone_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dubdesk {

namespace {

constexpr std::int64_t kMostEdgeFade = 960;  // 20 ms

std::int64_t clamp_half_length(std::int64_t value) {
  return std::clamp<std::int64_t>(value, 1, kMostEdgeFade);
}

// Rounds down below zero too: -3 gives -2, where plain division gives -1.
std::int64_t floor_half(std::int64_t value) {
  return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

}  // namespace

RoomToneWriter::RoomToneWriter(RoomToneFill fill, ByteSink& sink)
    : fill_(std::move(fill)), sink_(sink) {}

float RoomToneWriter::fill_at(std::int64_t p) {
  const auto& spans = fill_.spans;
  while (cursor_ < spans.size() && spans[cursor_].end <= p) ++cursor_;
  if (cursor_ == spans.size() || p < spans[cursor_].start) return 0.0F;
  const FillSpan& span = spans[cursor_];
  const std::int64_t length = span.end - span.start;
  const std::int64_t edge = clamp_half_length(length / 2);
  // Fades both ends without reaching zero: a span of 4 has edge 2 and the factors 0.5, 1, 1, 0.5.
  const double v =
      std::min(1.0, static_cast<double>(std::min(span.end - p, p - span.start + 1)) /
                        static_cast<double>(edge));
  const auto loop_value = [this, p](std::size_t index) -> double {
    if (fill_.loops.empty()) return 0.0;
    const std::vector<float>& loop = fill_.loops[index < fill_.loops.size() ? index : 0];
    if (loop.empty()) return 0.0;
    return loop[static_cast<std::size_t>(p % static_cast<std::int64_t>(loop.size()))];
  };
  double w = 0;
  if (span.source_before == span.source_after) {
    w = loop_value(span.source_before);
  } else {
    const std::int64_t half = clamp_half_length(length / 4);
    // Crosses around the middle: for the span 0 to 8, half is 2 and q is 0 at 2, 0.5 at 4 and 1 at
    // 6.
    const double q = std::clamp(static_cast<double>(p + half - floor_half(span.start + span.end)) /
                                    static_cast<double>(2 * half),
                                0.0, 1.0);
    // The squared weights add up to 1, so unrelated loops keep a steady power.
    w = std::sqrt(1 - q) * loop_value(span.source_before) +
        std::sqrt(q) * loop_value(span.source_after);
  }
  return static_cast<float>(v * w);
}

tl::expected<void, std::error_code> RoomToneWriter::write_all(std::span<const std::uint8_t> bytes) {
  const std::size_t frame = std::size_t{fill_.channels} * sizeof(float);
  const std::size_t total = pending_.size() + bytes.size();
  const std::size_t whole = total / frame * frame;
  out_.clear();
  out_.insert(out_.end(), pending_.begin(), pending_.end());
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  // Copied before the resize drops the tail: with 2 channels, 13 bytes send one frame of 8 and
  // keep 5.
  pending_.assign(out_.begin() + static_cast<std::ptrdiff_t>(whole), out_.end());
  out_.resize(whole);
  for (std::size_t offset = 0; offset < whole; offset += frame) {
    const float f = fill_at(position_);
    for (std::size_t c = 0; c < fill_.channels; ++c) {
      float sample;
      std::memcpy(&sample, out_.data() + offset + c * sizeof(float), sizeof sample);
      sample += f;
      std::memcpy(out_.data() + offset + c * sizeof(float), &sample, sizeof sample);
    }
    ++position_;
  }
  if (whole == 0) return {};
  return sink_.write_all(out_);
}

}  // namespace dubdesk
