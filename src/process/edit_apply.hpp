#pragma once
// Rendering a take's edit list: gains, mutes, breaths, declick and heal ramp in and out over
// up to 5 ms, fades run linearly over their stretch, cuts are removed at the end. Every
// edit is placed on the take's own timeline, so later edits are not moved by cuts.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "takes/take_records.hpp"

namespace dubdesk {

struct EditedTake {
  std::vector<float> samples;  // mono
  double head_seconds = 0;     // cut away before the first kept sample
  std::uint32_t rate = 0;
};

// A time as a sample position: rounded to nearest (halves away from zero); negative and
// not-a-number give 0, too large saturates.
std::size_t edit_sample_position(double seconds, std::uint32_t rate);

// The weight of sample j of a stretch of `count` samples whose change ramps over at most
// `ramp` samples at each end.
double edit_ramp_weight(std::size_t j, std::size_t count, std::size_t ramp);

// The take's WAV image with the edits applied in order. "wav.corrupt" from the WAV check;
// "edit.beyondEnd" ("from", "to", "seconds") for an edit ending more than 1 ms after the
// take; the failures of render_stretch; "edit.empty" when the cuts leave nothing.
Result<EditedTake> apply_edits(std::string_view wav, std::span<const Edit> edits,
                               const std::optional<std::filesystem::path>& ffmpeg,
                               const std::filesystem::path& work);

}  // namespace dubdesk
