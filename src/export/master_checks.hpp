#pragma once
// The measured figures of a master or an exported mix held against its delivery profile:
// one check record per comparison, and the errors an export is refused with.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "export/delivery_profile.hpp"

namespace dubdesk {

// Whether the mix's pauses hold room tone where the profile judges it.
enum class RoomToneState { Missing, Present, NotApplicable };

// {"id", "value", "min", "max", "ok", "hard"}. "ok" judges the unrounded figure: present,
// not below `min`, not above `max` (a figure that is no number fails any bound and passes
// none); "value" is it rounded to one decimal (halves away from zero), null when absent or
// not finite, and so are the bounds.
Json check_record(std::string_view id, std::optional<double> figure, std::optional<double> min,
                  std::optional<double> max, bool hard);

// The profile's checks in its order: "lufs" (hard within the window, or soft without one
// for a profile measured by nothing) or "rms" and, with a noise limit, "noise" (both
// decode_audio_f32 of the file, whose failure is the answer); "roomTone" unless not
// applicable; "truePeak" up to the ceiling, soft for a profile measured by nothing.
Result<Json> master_checks(const std::filesystem::path& tool, const DeliveryProfile& profile,
                           const std::filesystem::path& file, double lufs, double true_peak,
                           RoomToneState room_tone);

// {"id", "value"} of each hard record that failed, in list order; records that are no
// object or whose "hard" or "ok" is no boolean are passed over.
Json failing_checks(const Json& checks);

// "mix.failedChecks" with "checks": the failing records.
AppError error_failed_checks(Json failing);

// "mix.unmeasured" with the measurement's error as text in "detail".
AppError error_unmeasured(const AppError& cause);

}  // namespace dubdesk
