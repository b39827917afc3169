#include "telemetry/telemetry.hpp"

#include <chrono>

#include <fmt/format.h>

#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "generated/app_identity.hpp"
#include "telemetry/session_log.hpp"

namespace dubdesk {
namespace {

constexpr std::string_view kServiceBaseUrl = "https://service.halvorne.com";
constexpr std::string_view kOsText = "linux-x86_64";

}  // namespace

Prefs current_prefs(const Telemetry& telemetry) {
  if (!telemetry.core) return Prefs{};
  auto state = telemetry.core->state.read_ignoring_poison();
  return Prefs{true, state->asked, state->errors, state->usage};
}

Json prefs_json(const Prefs& prefs) {
  Json out = Json::object();
  out["enabled"] = prefs.enabled;
  out["asked"] = prefs.asked;
  out["errors"] = prefs.errors;
  out["usage"] = prefs.usage;
  return out;
}

Status save_telemetry(const std::filesystem::path& state_file, TelemetryState& live,
                      TelemetryState next) {
  if (auto written = write_json_pretty(state_file, telemetry_state_to_json(next)); !written) {
    return written;
  }
  live = std::move(next);
  return {};
}

std::string service_base_url() { return std::string(trim_white_space(kServiceBaseUrl)); }

std::int64_t system_clock() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : seconds;
}

Telemetry open_telemetry(std::optional<std::string_view> base_url,
                         const std::filesystem::path& data_folder) {
  if (!base_url || base_url->empty()) return Telemetry{};
  const auto state_file = data_folder / "telemetry.json";
  TelemetryState state;
  if (auto read = read_json_file(state_file); read && *read) {
    if (auto loaded = telemetry_state_from_json(**read)) state = std::move(*loaded);
  }
  Telemetry telemetry{std::make_shared<TelemetryCore>(state_file, data_folder / "outbox",
                                                       system_clock, std::move(state))};
  log_line(telemetry, fmt::format("start {} {}", identity::kVersion, kOsText));
  return telemetry;
}

}  // namespace dubdesk
