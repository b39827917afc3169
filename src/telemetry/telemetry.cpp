/*
 * Starts the shared telemetry core and gives access to its consent flags, its saved state and its
 * private values. open_telemetry leads to open_telemetry_with, which loads the state, ends a
 * session left over, saves, and only then logs the start and files crash notes. An empty Telemetry
 * has no core; the functions that take one then do nothing or return defaults. save_telemetry
 * changes the state in memory only after the file is written.
 */
#include "telemetry/telemetry.hpp"

#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "generated/app_identity.hpp"
#include "telemetry/panic_hook.hpp"
#include "telemetry/scrub.hpp"
#include "telemetry/session_log.hpp"
#include "telemetry/uuid_text.hpp"

namespace dubdesk {
namespace {

constexpr std::string_view kServiceBaseUrl = "https://service.halvorne.com";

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
  // `next` is still whole here and is moved only after the write; on failure `live` keeps its old
  // content and the caller gets the error.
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

Telemetry open_telemetry_with(TelemetrySetup setup) {
  const auto state_file = setup.data_folder / "telemetry.json";
  TelemetryState state;
  // Two checks, since the read can fail or succeed without a value; a rejected record leaves
  // `state` at its defaults.
  if (auto read = read_json_file(state_file); read && *read) {
    if (auto loaded = telemetry_state_from_json(**read)) state = std::move(*loaded);
  }
  // A UUID text has 36 characters, so a missing identity, which loads as an empty string, gets a
  // new one here.
  if (state.install.size() != 36) state.install = new_uuid_text();
  auto core = std::make_shared<TelemetryCore>(setup.data_folder, std::move(setup.home_paths),
                                              std::move(setup.transport), std::move(setup.clock),
                                              TelemetryState{});
  const std::int64_t now = core->clock();
  // When that run really ended is not known, so its last saved time is used: start 1000 and last
  // 4600 give 3600 seconds, or 60 minutes. This must come before the new session replaces the old
  // one.
  if (state.session) {
    end_session(state, state.session->last, state.session->last - state.session->start);
  }
  state.session = TelemetrySession{now, now};
  {
    auto live = core->state.lock();
    // A failed write leaves the file for the next start; the state is used all the same.
    if (!save_telemetry(state_file, **live, state)) **live = std::move(state);
  }
  Telemetry telemetry{std::move(core)};
  log_line(telemetry, fmt::format("start {} {}", identity::kVersion, kOsText));
  file_crash_notes(telemetry);
  return telemetry;
}

Telemetry open_telemetry(std::optional<std::string_view> base_url,
                         const std::filesystem::path& data_folder) {
  if (!base_url || base_url->empty()) return Telemetry{};
  auto environment = [](const char* name) -> std::optional<std::string_view> {
    const char* value = std::getenv(name);
    // A string view must not be made from a null pointer, which getenv gives for an unset name.
    return value ? std::optional<std::string_view>(value) : std::nullopt;
  };
  return open_telemetry_with(TelemetrySetup{
      data_folder, http_transport(*base_url), system_clock,
      home_paths_from(environment("HOME"), environment("USERPROFILE"))});
}

Result<std::vector<PrivateValue>> private_values(TelemetryCore& core, bool wait) {
  std::vector<PrivateValue> values;
  std::function<std::optional<std::filesystem::path>(bool)> library;
  // Copies under the lock, so that the library function below is called with the lock released.
  const auto copy = [&](const PrivateSources& sources) {
    for (const auto& secret : sources.secrets) values.push_back({secret, "<secret>"});
    library = sources.library;
  };
  if (wait) {
    auto held = core.private_sources.lock();
    if (!held) return Unexpected(std::move(held.error()));
    copy(**held);
  } else {
    auto held = core.private_sources.try_lock();
    if (!held) return Unexpected(error_internal("busy"));
    copy(**held);
  }
  if (library) {
    if (const auto folder = library(wait)) {
      // "/data/lib//" becomes "/data/lib", while a lone "/" stays.
      std::string text = folder->string();
      while (text.size() > 1 && text.back() == '/') text.pop_back();
      values.push_back({std::move(text), "<library>"});
    }
  }
  return values;
}

void add_private_secret(const Telemetry& telemetry, std::string secret) {
  if (!telemetry.core) return;
  if (auto held = telemetry.core->private_sources.lock()) {
    (*held)->secrets.push_back(std::move(secret));
  }
}

void read_library_with(const Telemetry& telemetry,
                       std::function<std::optional<std::filesystem::path>(bool wait)> library) {
  if (!telemetry.core) return;
  if (auto held = telemetry.core->private_sources.lock()) (*held)->library = std::move(library);
}

}  // namespace dubdesk
