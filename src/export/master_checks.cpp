/*
 * Judges measured figures against a delivery profile and picks out the failures that count.
 * master_checks builds its records through check_record, except for room tone, which has no
 * figure. failing_checks reads such records back from JSON and keeps the hard failures, which
 * error_failed_checks packs into an error; soft records are there for information.
 */
#include "export/master_checks.hpp"

#include <cmath>
#include <string>

#include "core/json/json_member.hpp"
#include "export/rms_noise.hpp"

namespace dubdesk {
namespace {

// JSON has no NaN or infinity, so such a figure becomes null.
Json finite_or_null(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return nullptr;
  return *value;
}

}  // namespace

Json check_record(std::string_view id, std::optional<double> figure, std::optional<double> min,
                  std::optional<double> max, bool hard) {
  // Written as comparisons that hold, so that NaN fails every bound.
  const bool ok = figure && (!min || *figure >= *min) && (!max || *figure <= *max);
  std::optional<double> rounded;
  // Rounding is for display only: -0.96 against a maximum of -1.0 is stored as -1.0 and still has
  // "ok" false.
  if (figure) rounded = std::round(*figure * 10.0) / 10.0;
  Json record = Json::object();
  record["id"] = std::string(id);
  record["value"] = finite_or_null(rounded);
  record["min"] = finite_or_null(min);
  record["max"] = finite_or_null(max);
  record["ok"] = ok;
  record["hard"] = hard;
  return record;
}

Result<Json> master_checks(const std::filesystem::path& tool, const DeliveryProfile& profile,
                           const std::filesystem::path& file, double lufs, double true_peak,
                           RoomToneState room_tone) {
  Json checks = Json::array();
  switch (profile.measure) {
    case MeasureKind::Lufs:
      checks.push_back(check_record("lufs", lufs, profile.min, profile.max, true));
      break;
    case MeasureKind::None:
      // Without bounds the record is ok whatever the figure, so it only reports the loudness.
      checks.push_back(check_record("lufs", lufs, std::nullopt, std::nullopt, false));
      break;
    case MeasureKind::Rms: {
      // The RMS and noise levels are taken from the file here; the loudness passed in plays no
      // part in this case.
      const auto levels = decode_audio_f32(tool, file);
      if (!levels) return Unexpected(levels.error());
      checks.push_back(check_record("rms", levels->rms, profile.min, profile.max, true));
      if (profile.noise) {
        checks.push_back(check_record("noise", levels->noise, std::nullopt, profile.noise, true));
      }
      break;
    }
  }
  if (room_tone != RoomToneState::NotApplicable) {
    // Built by hand because check_record fails a record without a figure. It is soft, so missing
    // room tone is shown in the report but passed over by failing_checks.
    Json record = Json::object();
    record["id"] = "roomTone";
    record["value"] = nullptr;
    record["min"] = nullptr;
    record["max"] = nullptr;
    record["ok"] = room_tone == RoomToneState::Present;
    record["hard"] = false;
    checks.push_back(std::move(record));
  }
  checks.push_back(check_record("truePeak", true_peak, std::nullopt, profile.ceiling,
                                profile.measure != MeasureKind::None));
  return checks;
}

Json failing_checks(const Json& checks) {
  Json failing = Json::array();
  if (!checks.is_array()) return failing;
  for (const Json& record : checks) {
    const Json* hard = json_member(record, "hard");
    const Json* ok = json_member(record, "ok");
    if (hard == nullptr || ok == nullptr || !hard->is_boolean() || !ok->is_boolean()) continue;
    if (!hard->get<bool>() || ok->get<bool>()) continue;
    const Json* id = json_member(record, "id");
    const Json* value = json_member(record, "value");
    Json entry = Json::object();
    // A hard failure without an id or a value still counts, so it is listed with null in that
    // place.
    entry["id"] = id != nullptr ? *id : Json(nullptr);
    entry["value"] = value != nullptr ? *value : Json(nullptr);
    failing.push_back(std::move(entry));
  }
  return failing;
}

AppError error_failed_checks(Json failing) {
  AppError error = error_new(ErrorCode::MixFailedChecks);
  error.params["checks"] = std::move(failing);
  return error;
}

AppError error_unmeasured(const AppError& cause) {
  return error_new(ErrorCode::MixUnmeasured).with_detail(cause);
}

}  // namespace dubdesk
