#pragma once
// The shared telemetry object: consent and queued events (the content of
// "telemetry.json"), the outbox folder, the session log and the clock of every time stamp.
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/guarded.hpp"
#include "telemetry/scrub.hpp"
#include "telemetry/telemetry_state.hpp"
#include "telemetry/transport.hpp"

namespace dubdesk {

using TelemetryClock = std::function<std::int64_t()>;  // Unix seconds

// Where the run's private values come from: its secrets, added as they are made, and the
// library folder as it stands when a text is scrubbed (none when there is none, or when it
// cannot be read at once and `wait` is false).
struct PrivateSources {
  std::vector<std::string> secrets;
  std::function<std::optional<std::filesystem::path>(bool wait)> library;
};

struct TelemetryCore {
  TelemetryCore(const std::filesystem::path& data_folder, std::vector<std::string> home_paths,
                std::shared_ptr<TelemetryTransport> transport, TelemetryClock clock,
                TelemetryState state)
      : state_file(data_folder / "telemetry.json"),
        outbox(data_folder / "outbox"),
        home_paths(std::move(home_paths)),
        transport(std::move(transport)),
        clock(std::move(clock)),
        state(std::move(state)),
        last_save(this->clock()) {}

  const std::filesystem::path state_file;  // "telemetry.json"
  const std::filesystem::path outbox;      // queued requests, one file each
  const std::vector<std::string> home_paths;  // the home folder's spellings, for scrub
  const std::shared_ptr<TelemetryTransport> transport;
  const TelemetryClock clock;
  Guarded<TelemetryState> state;
  Guarded<std::int64_t> last_save;  // the worker's last periodic save of the session
  // Raised whenever the usage consent is withdrawn, so that a batch of events taken for
  // sending before that is not removed from the emptied list afterwards.
  std::atomic<std::uint64_t> events_epoch{0};
  Guarded<std::deque<std::string>> session_log;  // oldest first
  // The problem reports filed in this run: their keys and how many.
  Guarded<std::set<std::string>> report_keys;
  std::atomic<std::uint64_t> filed_reports{0};
  std::mutex send_lock;  // held by the worker while it sends
  Guarded<PrivateSources> private_sources;
};

// The managed telemetry state; empty in a build without a service address.
struct Telemetry {
  std::shared_ptr<TelemetryCore> core;
};

struct Prefs {
  bool enabled = false;
  bool asked = false;
  bool errors = false;
  bool usage = false;
};

// The consent flags; all false when telemetry is empty. Read also from a poisoned lock.
Prefs current_prefs(const Telemetry& telemetry);
Json prefs_json(const Prefs& prefs);

// Writes `next` to the state file; only when that succeeded it replaces `live`.
Status save_telemetry(const std::filesystem::path& state_file, TelemetryState& live,
                      TelemetryState next);

// The values that scrub redacts by value: each secret as "<secret>", the library folder as
// "<library>". Without waiting (`wait` false) a held lock gives "internal" "busy".
Result<std::vector<PrivateValue>> private_values(TelemetryCore& core, bool wait);

// A secret of this run (the media server's address key), redacted from every text from now
// on; nothing without telemetry.
void add_private_secret(const Telemetry& telemetry, std::string secret);

// How the library folder is read when a text is scrubbed; nothing without telemetry.
void read_library_with(const Telemetry& telemetry,
                       std::function<std::optional<std::filesystem::path>(bool wait)> library);

// The service's base address built into the program, trimmed; blank means no telemetry.
std::string service_base_url();

// Whole seconds since 1970 from the system clock; 0 before 1970.
std::int64_t system_clock();

// What a telemetry object is made of; tests give their own transport and clock.
struct TelemetrySetup {
  std::filesystem::path data_folder;
  std::shared_ptr<TelemetryTransport> transport;
  TelemetryClock clock;
  std::vector<std::string> home_paths;
};

// Loads "telemetry.json" of the data folder (a missing or unreadable file gives a fresh
// state with a new install identity), ends the session an earlier run left open, opens a
// new one, writes the file and starts the session log.
Telemetry open_telemetry_with(TelemetrySetup setup);

// The product's telemetry: the HTTP transport to the base address, the system clock and
// the home folder of HOME and USERPROFILE. Empty without a base address.
Telemetry open_telemetry(std::optional<std::string_view> base_url,
                         const std::filesystem::path& data_folder);

// The os text of the common request fields.
inline constexpr std::string_view kOsText = "linux-x86_64";

}  // namespace dubdesk
