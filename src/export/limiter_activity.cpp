/*
 * Measures limiting by comparing two files window by window, without asking the limiter itself.
 * measure_limiter_activity reads premaster and master in step, filters both alike and adds their
 * products to one LimiterWindows, which close_limiter_window judges and clears after 48 frames.
 * The totals in that state become the result. Frames are paired by position, so both files must
 * start at the same moment.
 */
#include "export/limiter_activity.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "audio_file/float_wav_reader.hpp"
#include "dsp/biquad.hpp"

namespace dubdesk {
namespace {

constexpr std::uint64_t kWindowFrames = 48;
constexpr std::size_t kPieceFrames = 4096;
// As a level this is 10·log10(1e-7) = -70 dB; a window at or below it is too quiet to be judged.
constexpr double kQuietMeanSquare = 1e-7;
constexpr double kActiveDb = 0.1;

// A fourth-order Butterworth low pass at 15 kHz for 48 kHz: two sections of Q 0.5412 and
// 1.3066, by the bilinear transform.
constexpr std::array<BiquadCoefficients, 2> kLowPass = {{
    {0.37298305718112923, 0.7459661143622585, 0.37298305718112923, 0.41292007467523006,
     0.07901215404928696},
    {0.5107643625546499, 1.0215287251092997, 0.5107643625546499, 0.5654542603662879,
     0.47760318985231154},
}};

// The sections remember earlier samples, so each channel of each file needs its own filter, kept
// from the first frame to the last.
struct LowPass {
  Biquad first{kLowPass[0]};
  Biquad second{kLowPass[1]};
  double step(double x) { return second.step(first.step(x)); }
};

}  // namespace

void close_limiter_window(LimiterWindows& w) {
  if (w.frames == 0) return;
  ++w.windows;
  // The quiet test also keeps the reference above 0 for the division below, and a cross term of 0
  // or less has no logarithm to take.
  if (w.samples != 0 && w.reference / static_cast<double>(w.samples) > kQuietMeanSquare &&
      w.cross > 0) {
    // Cross over reference is the gain that best maps the premaster onto the master: with y =
    // 0.5·x it is 0.5, a reduction of 6.02 dB.
    const double reduction = -20.0 * std::log10(w.cross / w.reference);
    if (reduction > kActiveDb) {
      ++w.active;
      if (reduction > w.largest) w.largest = reduction;
    }
  }
  w.samples = 0;
  w.frames = 0;
  w.reference = 0;
  w.cross = 0;
}

Result<LimiterActivity> measure_limiter_activity(const std::filesystem::path& premaster,
                                                 double gain_db,
                                                 const std::filesystem::path& master) {
  auto before = open_float_wav_reader(premaster);
  if (!before) return Unexpected(std::move(before).error());
  auto after = open_float_wav_reader(master);
  if (!after) return Unexpected(std::move(after).error());
  const unsigned channels = before->channels();
  if (channels != after->channels()) {
    return Unexpected(error_new(ErrorCode::Internal)
                          .with_detail("premaster has " + std::to_string(channels) +
                                       " channels, master " + std::to_string(after->channels())));
  }
  const double factor = std::pow(10.0, gain_db / 20.0);
  std::vector<LowPass> premaster_filters(channels);
  std::vector<LowPass> master_filters(channels);
  std::vector<float> x_piece(kPieceFrames * channels);
  std::vector<float> y_piece(kPieceFrames * channels);
  // Lives across pieces: 4096 frames are 85 windows and 16 frames, and those 16 begin the window
  // that the next piece completes.
  LimiterWindows w;
  for (;;) {
    const std::size_t x_frames = before->read_frames(x_piece);
    const std::size_t y_frames = after->read_frames(y_piece);
    const std::size_t frames = std::min(x_frames, y_frames);
    for (std::size_t f = 0; f < frames; ++f) {
      for (unsigned c = 0; c < channels; ++c) {
        const double x = premaster_filters[c].step(double{x_piece[f * channels + c]} * factor);
        const double y = master_filters[c].step(double{y_piece[f * channels + c]});
        w.reference += x * x;
        w.cross += x * y;
      }
      w.samples += channels;
      if (++w.frames == kWindowFrames) close_limiter_window(w);
    }
    // A piece short of what was asked is the end of its file.
    if (frames < kPieceFrames) break;
  }
  // A partly filled last window counts as a whole one: 100 frames give windows of 48, 48 and 4.
  close_limiter_window(w);
  return LimiterActivity{
      .max_db = w.active == 0 ? 0.0 : std::round(w.largest * 10.0) / 10.0,
      .over_secs = static_cast<double>(w.active) * 0.001,
      .share = w.windows == 0 ? 0.0 : static_cast<double>(w.active) / static_cast<double>(w.windows),
  };
}

Json limiter_activity_value(const std::optional<LimiterActivity>& activity) {
  if (!activity) return nullptr;
  Json value = Json::object();
  value["maxDb"] = activity->max_db;
  value["overSecs"] = activity->over_secs;
  value["share"] = activity->share;
  return value;
}

}  // namespace dubdesk
