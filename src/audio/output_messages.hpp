#pragma once
// The binary messages of an open output on its `events` channel, little-endian:
//   clock (kind 3), about every 100 ms, 40 bytes: 0 kind u32 · 4 epoch u32 · 8 token u32 ·
//     12 underflows u32 · 16 frame f64 (the output frame heard at) · 24 host f64 (ms on
//     CLOCK_MONOTONIC) · 32 film f64 (the film second heard then; NaN with no play)
//   tap (kind 4), every stretch of mixed output as written, before the device's routing:
//     0 kind u32 · 4 epoch u32 · 8 rate u32 · 12 frames u32 · 16 f0 f64 (its first output
//     frame; a stretch written again comes again with the same frames) · 24 samples f32
//     (left's frames, then right's)
//   ended (kind 5), 12 bytes: kind · epoch · token, when a play reached its end.
//   levels (kind 6), with each stretch of a play that has groups: 0 kind u32 · 4 epoch u32 ·
//     8 count u32 · 12 0 u32 · 16 f0 f64 · then per group its name's bytes u16, the name
//     (UTF-8), its peak f32 (linear, after its gain) over the stretch
// The loss message of the capture (kind 2, epoch) ends an output whose device went away.
#include <cstdint>
#include <span>

#include "audio/film_mix.hpp"
#include "core/host/channel.hpp"

namespace dubdesk {

inline constexpr std::uint32_t kOutputClockKind = 3;
inline constexpr std::uint32_t kOutputTapKind = 4;
inline constexpr std::uint32_t kOutputEndedKind = 5;
inline constexpr std::uint32_t kOutputLevelsKind = 6;
inline constexpr std::size_t kOutputClockSize = 40;
inline constexpr std::size_t kOutputTapHeaderSize = 24;

struct OutputClock {
  std::uint32_t epoch = 0;
  std::uint32_t token = 0;  // 0 with no play
  std::uint32_t underflows = 0;
  double frame = 0;
  double host_ms = 0;
  double film = 0;
};

void send_output_clock(Channel& channel, const OutputClock& clock);
// `stereo` interleaved.
void send_output_tap(Channel& channel, std::uint32_t epoch, std::uint32_t rate, std::uint64_t f0,
                     std::span<const float> stereo);
void send_output_ended(Channel& channel, std::uint32_t epoch, std::uint32_t token);
void send_output_levels(Channel& channel, std::uint32_t epoch, std::uint64_t f0,
                        const GroupPeaks& peaks);

}  // namespace dubdesk
