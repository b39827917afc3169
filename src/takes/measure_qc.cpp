#include "takes/measure_qc.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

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
  return 10 * std::log10(sum_of_squares / static_cast<double>(count) + 1e-20);
}

double round_to(double value, double scale) { return std::round(value * scale) / scale; }

// Keeps the first event and each one more than `gap` after its predecessor in the input,
// at most kMostEvents, rounded to the millisecond.
std::vector<double> thin_events(const std::vector<double>& events, double gap) {
  std::vector<double> kept;
  for (std::size_t i = 0; i < events.size() && kept.size() < kMostEvents; ++i) {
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

struct Biquad {
  double a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  static Biquad design(double frequency, double rate, bool high_pass) {
    const double w0 = frequency * 2 * std::numbers::pi / rate;
    const double alpha = std::sin(w0) / std::numbers::sqrt2;
    const double a0 = 1 + alpha;
    const double cosine = std::cos(w0);
    Biquad section;
    section.a1 = -2 * cosine / a0;
    section.a2 = (1 - alpha) / a0;
    if (high_pass) {
      section.b0 = section.b2 = (1 + cosine) / 2 / a0;
      section.b1 = -(1 + cosine) / a0;
    } else {
      section.b0 = section.b2 = (1 - cosine) / 2 / a0;
      section.b1 = (1 - cosine) / a0;
    }
    return section;
  }

  double run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

void measure_clips(std::span<const float> x, double r, Qc& qc) {
  std::vector<double> events;
  std::uint32_t run = 0;
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (std::fabs(x[k]) >= kClipThreshold) {
      ++run;
      if (run == kClipRun) {
        events.push_back(static_cast<double>(k - 2) / r);
        qc.clipped += kClipRun;
      } else if (run > kClipRun) {
        ++qc.clipped;
      }
    } else {
      run = 0;
    }
  }
  qc.clips = thin_events(events, kClipGap);
}

double offset_of(std::span<const float> x) {
  double sum = 0;
  std::size_t count = 0;
  for (const float sample : x) {
    if (sample != 0) {
      sum += sample;
      ++count;
    }
  }
  return count == 0 ? 0 : sum / static_cast<double>(count);
}

void measure_floor(std::span<const float> x, double r, double m, Qc& qc) {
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
    if (level(raw, block) > kSilenceGate) levels.push_back(level(centred, block));
  }
  if (levels.empty()) return;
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
  qc.snr = round_to(10 * std::log10(mean - std::pow(10.0, floor / 10) + 1e-20) - floor, 100);
}

void measure_plosives(std::span<const float> x, double r, double m, Qc& qc) {
  const auto window = std::max<std::size_t>(1, static_cast<std::size_t>(kWindowSeconds * r));
  Biquad high = Biquad::design(30, r, true);
  Biquad low1 = Biquad::design(120, r, false);
  Biquad low2 = Biquad::design(120, r, false);
  std::vector<double> full;
  std::vector<double> band;
  for (std::size_t start = 0; start + window <= x.size(); start += window) {
    double sum = 0;
    double low_sum = 0;
    for (std::size_t i = start; i < start + window; ++i) {
      const double sample = x[i];
      sum += (sample - m) * (sample - m);
      const double y = low2.run(low1.run(high.run(sample)));
      low_sum += y * y;
    }
    full.push_back(level(sum, window));
    band.push_back(level(low_sum, window));
  }
  const std::size_t n = full.size();
  if (n < kLeastWindows) return;
  const double loud = ranked(full, n - n / 20 - 1);
  std::vector<double> speech;
  for (std::size_t i = 0; i < n; ++i) {
    if (full[i] > loud - 20) speech.push_back(band[i]);
  }
  if (speech.empty()) return;
  const double median = ranked(speech, speech.size() / 2);
  const auto is_plosive = [&](std::size_t i) {
    return band[i] > median + 12 && band[i] > loud - 10 && band[i] > full[i] - 6;
  };
  std::vector<double> events;
  for (std::size_t i = 0; i < n;) {
    if (!is_plosive(i)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && is_plosive(end)) ++end;
    if (end - i <= kLongestPlosive) {
      events.push_back(static_cast<double>(static_cast<std::uint64_t>(window) * i) / r);
    }
    i = end;
  }
  qc.plosives = thin_events(events, kPlosiveGap);
}

}  // namespace

Qc measure_qc(std::span<const float> samples, std::uint32_t rate) {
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
