/*
 * Measures a take's audio for clipping, noise floor, signal-to-noise ratio and plosive bursts. The
 * samples' offset is found once and then used by the floor and plosive passes, so a constant shift
 * does not count as level. Those two passes cut the audio into short windows, turn them into
 * decibels and compare them with ranked values of the same take, so their limits follow how loud
 * the recording is. A measure that finds too little to work on leaves its fields as they were.
 */
#include "takes/measure_qc.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/biquad.hpp"
#include "dsp/levels.hpp"
#include "dsp/runs.hpp"

namespace dubdesk {

namespace {

constexpr float kClipThreshold = 0.988553F;
constexpr std::uint32_t kClipRun = 3;
constexpr double kClipGap = 0.05;      // s
constexpr double kBlockSeconds = 0.05;
constexpr double kSilenceGate = -110;  // dB
constexpr double kVoiceAboveFloor = 10;
constexpr double kWindowSeconds = 0.01;
constexpr std::size_t kLeastWindows = 20;
constexpr std::size_t kLongestPlosive = 8;  // windows
constexpr double kPlosiveGap = 0.15;        // s
constexpr std::size_t kMostEvents = 32;

double level(double sum_of_squares, std::size_t count) {
  return power_db(sum_of_squares / static_cast<double>(count));
}

double round_to(double value, double scale) { return std::round(value * scale) / scale; }

// Keeps the first event and each one more than `gap` after its predecessor in the input,
// at most kMostEvents, rounded to the millisecond.
std::vector<double> thin_events(const std::vector<double>& events, double gap) {
  std::vector<double> kept;
  for (std::size_t i = 0; i < events.size() && kept.size() < kMostEvents; ++i) {
    // The distance is to the previous event, kept or not: with a gap of 0.05, events at 0, 0.04
    // and 0.08 leave just the first.
    if (i == 0 || events[i] - events[i - 1] > gap) kept.push_back(round_to(events[i], 1000));
  }
  return kept;
}

// The element at `index` of the values in ascending total order.
double ranked(std::vector<double> values, std::size_t index) {
  std::sort(values.begin(), values.end(),
            [](double a, double b) { return std::strong_order(a, b) < 0; });
  return values[index];
}

// Magnitudes are compared, so a change of sign does not break a run. `clipped` counts the samples
// of all runs long enough, including those whose event is thinned out.
void measure_clips(std::span<const float> x, double r, Qc& qc) {
  std::vector<double> events;
  const auto clipped = [&](std::size_t k) { return std::fabs(x[k]) >= kClipThreshold; };
  for (const IndexRun& run : runs_where(x.size(), clipped)) {
    if (run.length() < kClipRun) continue;
    events.push_back(static_cast<double>(run.first) / r);
    qc.clipped += static_cast<std::uint32_t>(run.length());
  }
  qc.clips = thin_events(events, kClipGap);
}

double offset_of(std::span<const float> x) {
  double sum = 0;
  std::size_t count = 0;
  for (const float sample : x) {
    // Exact zeros are left out, so stretches of digital silence do not pull the mean towards 0.
    if (sample != 0) {
      sum += sample;
      ++count;
    }
  }
  return count == 0 ? 0 : sum / static_cast<double>(count);
}

void measure_floor(std::span<const float> x, double r, double m, Qc& qc) {
  // At 48000 Hz a block is 2400 samples. The minimum of 1 keeps the loop moving at very low rates,
  // and a shorter remainder at the end is not measured.
  const auto block = std::max<std::size_t>(1, static_cast<std::size_t>(kBlockSeconds * r));
  std::vector<double> levels;
  for (std::size_t start = 0; start + block <= x.size(); start += block) {
    double raw = 0;
    double centred = 0;
    for (std::size_t i = start; i < start + block; ++i) {
      const double sample = x[i];
      raw += sample * sample;
      centred += (sample - m) * (sample - m);
    }
    // The gate looks at the raw level, but the level kept is the one without the offset.
    if (level(raw, block) > kSilenceGate) levels.push_back(level(centred, block));
  }
  if (levels.empty()) return;
  // The level a tenth of the way up: with 45 blocks it is the fifth lowest.
  const double floor = ranked(levels, levels.size() / 10);
  qc.floor = round_to(floor, 100);
  double power = 0;
  std::size_t voiced = 0;
  for (const double l : levels) {
    if (l >= floor + kVoiceAboveFloor) {
      power += std::pow(10.0, l / 10);
      ++voiced;
    }
  }
  if (voiced == 0) return;
  const double mean = power / static_cast<double>(voiced);
  // The floor's power is taken off the voiced mean first: a floor of -60 dB and voice at -40 dB
  // give about 19.96, not 20. Voiced blocks lie 10 dB or more above the floor, so the difference
  // stays positive.
  qc.snr = round_to(power_db(mean - std::pow(10.0, floor / 10)) - floor, 100);
}

void measure_plosives(std::span<const float> x, double r, double m, Qc& qc) {
  const auto window = std::max<std::size_t>(1, static_cast<std::size_t>(kWindowSeconds * r));
  Biquad high(butterworth_high_pass(30, r));
  Biquad low1(butterworth_low_pass(120, r));
  Biquad low2(butterworth_low_pass(120, r));
  std::vector<double> full;
  std::vector<double> band;
  for (std::size_t start = 0; start + window <= x.size(); start += window) {
    double sum = 0;
    double low_sum = 0;
    for (std::size_t i = start; i < start + window; ++i) {
      const double sample = x[i];
      sum += (sample - m) * (sample - m);
      // The filters keep their state from window to window, so samples have to pass once and in
      // order.
      const double y = low2.step(low1.step(high.step(sample)));
      low_sum += y * y;
    }
    full.push_back(level(sum, window));
    band.push_back(level(low_sum, window));
  }
  const std::size_t n = full.size();
  // Also keeps the index below from wrapping around at n = 0.
  if (n < kLeastWindows) return;
  // Near the 95th percentile: with 100 windows this is index 94, so a few very loud ones do not
  // set the reference.
  const double loud = ranked(full, n - n / 20 - 1);
  std::vector<double> speech;
  for (std::size_t i = 0; i < n; ++i) {
    if (full[i] > loud - 20) speech.push_back(band[i]);
  }
  if (speech.empty()) return;
  const double median = ranked(speech, speech.size() / 2);
  const auto is_plosive = [&](std::size_t i) {
    // The low band must stand out from its median in speech, come near the take's loud level and
    // hold more than about a quarter of the window's power (6 dB).
    return band[i] > median + 12 && band[i] > loud - 10 && band[i] > full[i] - 6;
  };
  std::vector<double> events;
  for (const IndexRun& run : runs_where(n, is_plosive)) {
    // Longer runs are dropped as sustained low sound. At 48000 Hz a window is 480 samples, so a
    // run starting at window 150 gives 1.5 s.
    if (run.length() <= kLongestPlosive) {
      events.push_back(static_cast<double>(static_cast<std::uint64_t>(window) * run.first) / r);
    }
  }
  qc.plosives = thin_events(events, kPlosiveGap);
}

}  // namespace

Qc measure_qc(std::span<const float> samples, std::uint32_t rate) {
  // A rate of 0 is treated as 1 to avoid dividing by zero.
  const double r = rate == 0 ? 1.0 : static_cast<double>(rate);
  Qc qc;
  qc.v = kQcRulesVersion;
  measure_clips(samples, r, qc);
  const double m = offset_of(samples);
  measure_floor(samples, r, m, qc);
  measure_plosives(samples, r, m, qc);
  return qc;
}

}  // namespace dubdesk
