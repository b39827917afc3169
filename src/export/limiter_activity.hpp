#pragma once
// How hard the true-peak limiter worked on a master: the premaster raised by the master's
// gain against the master after the limiter, in windows of 48 frames (1 ms), both first
// low-passed alike so that the resampling around the limiter does not count as limiting.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

struct LimiterActivity {
  double max_db = 0;     // the largest reduction of an active window, one decimal
  double over_secs = 0;  // active windows × 1 ms
  double share = 0;      // active windows of all windows
  bool operator==(const LimiterActivity&) const = default;
};

// The sums of the window being filled and the totals of the windows closed.
struct LimiterWindows {
  std::uint64_t samples = 0;  // channels × frames
  std::uint64_t frames = 0;
  double reference = 0;  // Σ x² of the filtered premaster
  double cross = 0;      // Σ x·y of the filtered premaster and master
  std::uint64_t windows = 0;
  std::uint64_t active = 0;
  double largest = 0;  // dB
};

// Counts the window unless it holds no frame; it is active when its premaster's mean
// square is above 1e-7, the cross term above 0 and the reduction −20·log10(cross /
// reference) above 0.1 dB. The window's sums start again.
void close_limiter_window(LimiterWindows& windows);

// Both files read through open_float_wav_reader, frame by frame up to the end of the
// shorter. Its errors; "internal" when the channel counts differ.
Result<LimiterActivity> measure_limiter_activity(const std::filesystem::path& premaster,
                                                 double gain_db,
                                                 const std::filesystem::path& master);

// null, or {"maxDb", "overSecs", "share"}.
Json limiter_activity_value(const std::optional<LimiterActivity>& activity);

}  // namespace dubdesk
