/*
 * Measures how loud the background of the dialogue is, as a level for room tone to match. Each
 * audible clip that passes the role filter gives one value, either the floor of its pauses or a
 * shift worked out from its take's loudness, and the median of them is the result, so a single odd
 * clip has little pull. Both ways add the same clip gain, which places the values at the level of
 * the finished mix.
 */
#include "process/room_tone_levels.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "audio_file/parse.hpp"
#include "audio_file/samples.hpp"
#include "core/files.hpp"
#include "dsp/levels.hpp"

namespace dubdesk {

namespace {

constexpr std::int64_t kFloorWindow = 2400;  // 50 ms
constexpr std::int64_t kFloorHop = 1200;

// The floor of one clip's cue, or none when it has no real pause.
std::optional<double> clip_floor(const RoomTonePlan& plan, const FillClip& clip,
                                 std::span<const float> samples) {
  // The faded ends are left out, since a fade lowers the level and would pass for a pause.
  const std::int64_t first = std::max<std::int64_t>(clip.fade_in, 0);
  if (clip.length - clip.fade_out < 0) return std::nullopt;
  const std::int64_t last =
      std::min(clip.length - clip.fade_out, static_cast<std::int64_t>(samples.size()));
  const double gain = clip_gain_db(plan, clip);
  std::vector<double> values;
  // Windows overlap by half. With 9600 samples between the fades they start at 0, 1200 and so on
  // to 7200, seven in all.
  for (std::int64_t start = first; start + kFloorWindow <= last; start += kFloorHop) {
    const double level = power_db(
        mean_square(samples.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(kFloorWindow))));
    // Digital silence is no room noise and would drag the floor down; the negated test drops NaN
    // as well.
    if (!(level > -120)) continue;
    // One hop is half a window, so the envelope is read at the window's middle.
    values.push_back(level + gain + envelope_value_at(clip.envelope, start + kFloorHop));
  }
  // Four windows need 6000 samples between the fades; shorter clips give no floor.
  if (values.size() < 4) return std::nullopt;
  std::sort(values.begin(), values.end());
  // With 4 values the index is 3, the loudest; with 40 it is 38.
  const double high = values[values.size() * 95 / 100];
  // With a high of -30 dB, a quietest window of -62 counts as a pause, while -50 is taken for
  // continuous speech or noise and gives none.
  if (values.front() <= high - 25) return values.front();
  return std::nullopt;
}

std::optional<double> median_of(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  // For an even count this is the upper of the middle two: -60 and -50 give -50.
  return values[values.size() / 2];
}

}  // namespace

bool role_audible(const RoomTonePlan& plan, std::string_view role) {
  for (const FillRole& entry : plan.roles) {
    if (entry.id == role) return !entry.muted;
  }
  return true;
}

double clip_gain_db(const RoomTonePlan& plan, const FillClip& clip) {
  double strip = 0;
  for (const FillRole& entry : plan.roles) {
    if (entry.id == clip.role) {
      strip = entry.strip_db;
      break;
    }
  }
  return clip.gain_db + strip + plan.dialogue_db + plan.master_db;
}

Result<std::optional<double>> cue_noise_floor(const RoomTonePlan& plan,
                                              const std::filesystem::path& processed,
                                              const RoleFilter& filter) {
  std::vector<double> floors;
  for (const FillClip& clip : plan.clips) {
    if (!role_audible(plan, clip.role) || !filter(clip.role)) continue;
    auto bytes = read_existing_file(processed / clip.cue);
    if (!bytes) {
      return Unexpected(error_new(ErrorCode::FileUnreadable)
                            .with_string("file", "processed/" + clip.cue)
                            .with_detail(error_detail(bytes.error())));
    }
    const auto image =
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    auto info = parse_wav(image);
    if (!info) return Unexpected(std::move(info.error()));
    if (auto floor = clip_floor(plan, clip, wav_samples_f32(image, *info))) {
      floors.push_back(*floor);
    }
  }
  return median_of(std::move(floors));
}

std::optional<double> take_loudness_target(const RoomTonePlan& plan, double own_db,
                                           const RoleFilter& filter) {
  std::vector<double> values;
  for (const FillClip& clip : plan.clips) {
    if (!role_audible(plan, clip.role) || !filter(clip.role)) continue;
    const auto lufs = plan.take_lufs.find(clip.take);
    if (lufs == plan.take_lufs.end()) continue;
    // A take at -23 with a clip gain of -2 dB gives -18 + 23 - 2 = 3, so a tone at -60 dB is aimed
    // at -57.
    values.push_back(-18 - lufs->second + clip_gain_db(plan, clip));
  }
  const auto middle = median_of(std::move(values));
  if (!middle || !std::isfinite(own_db + *middle)) return std::nullopt;
  return own_db + *middle;
}

}  // namespace dubdesk
