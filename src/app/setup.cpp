/*
 * Creates the application's long-lived objects and hands them to app.state. The paths come first,
 * with SetupOptions taking precedence over what the machine reports, because nearly everything
 * later is built from them. The studio follows, then the recovery objects, updates and telemetry,
 * and last the state that depends on little else. An error is returned only when the executable or
 * the data folder cannot be determined, and both are checked before anything is managed.
 */
#include "app/setup.hpp"

#include <cstdlib>
#include <memory>

#include "app/app_folders.hpp"
#include "app/recovery_check.hpp"
#include "audio/capture.hpp"
#include "audio/output.hpp"
#include "audio/pulse/pulse_system.hpp"
#include "audio/stream_clocks.hpp"
#include "auto/auto_state.hpp"
#include "core/files.hpp"
#include "core/job/job_kinds.hpp"
#include "exchange/exchanges.hpp"
#include "export/plans.hpp"
#include "fonts/store.hpp"
#include "import/picked_video.hpp"
#include "infer/whisper_shim.hpp"
#include "journal/journal.hpp"
#include "library/killed_runs.hpp"
#include "library/recovery_guard.hpp"
#include "library/studio.hpp"
#include "project/staging.hpp"
#include "script/last_script.hpp"
#include "takes/spool.hpp"
#include "telemetry/panic_hook.hpp"
#include "telemetry/session_log.hpp"
#include "telemetry/telemetry.hpp"
#include "telemetry/worker.hpp"
#include "update/updates.hpp"

namespace dubdesk {
namespace {

// The speech recogniser the program was built with; none without the speech libraries.
const WhisperShim* built_recognizer() {
#if DUBDESK_SPEECH
  return &linked_whisper_shim();
#else
  return nullptr;
#endif
}

// The settings' "library" when it is a JSON string, used unchanged; none in every other
// case, without a report.
std::optional<std::filesystem::path> library_setting(const std::filesystem::path& settings) {
  auto read = read_json_file(settings);
  // A failed read, an absent value and JSON that is not an object all end the same way, so a
  // damaged settings file does not stop setup.
  if (!read || !*read || !(*read)->is_object()) return std::nullopt;
  auto library = (*read)->find("library");
  if (library == (*read)->end() || !library->is_string()) return std::nullopt;
  return std::filesystem::path(library->get<std::string>());
}

}  // namespace

Status setup_app(AppHandle& app, const SetupOptions& options) {
  // The resource folder is the executable's own.
  Result<std::filesystem::path> executable =
      options.executable ? Result<std::filesystem::path>(*options.executable) : executable_path();
  if (!executable) return Unexpected(executable.error());

  auto data_folder = options.data_folder
                         ? Result<std::filesystem::path>(*options.data_folder)
                         : default_data_folder();
  if (!data_folder) return Unexpected(std::move(data_folder.error()));
  // With the data folder /d this is /d/settings.json, and further down the journal gets
  // /d/recovery/journal and the spool /d/recovery/spool.
  const auto settings_file = *data_folder / "settings.json";
  auto library = library_setting(settings_file);

  std::string search_path;
  // An override that is an empty string still counts as given, so PATH is not read then.
  if (options.search_path) {
    search_path = *options.search_path;
  } else if (const char* path = std::getenv("PATH")) {
    search_path = path;
  }
  // The result is not checked here: without ffmpeg the setup goes on, and the studio receives the
  // error in place of a path.
  auto ffmpeg = find_ffmpeg(*executable, search_path);

  auto studio = std::make_shared<Studio>(settings_file, executable->parent_path(), std::move(ffmpeg),
                                         std::move(library));
  // Both sweeps run before the studio is managed, so nothing can fetch it from app.state while
  // they work.
  sweep_staging_folders(*studio);
  sweep_killed_runs(*studio);
  app.state.manage(studio);

  auto journal = std::make_shared<Journal>(*data_folder / "recovery" / "journal");
  app.state.manage(journal);
  auto spool = std::make_shared<Spool>(*data_folder / "recovery" / "spool");
  app.state.manage(spool);
  // The closure holds shared pointers to all three objects, so the check keeps working in whatever
  // order app.state lets go of them.
  app.state.manage(std::make_shared<RecoveryGuard>(RecoveryGuard{[studio, journal, spool] {
    return ensure_nothing_to_recover(*studio, *journal, *spool);
  }}));
  // Both paths are filled in before the object is handed over, so no reader finds it half set.
  auto updates = std::make_shared<Updates>();
  updates->executable = *executable;
  updates->folder = *data_folder / "updates";
  app.state.manage(std::move(updates));

  const std::string base_url = options.service_base_url.value_or(service_base_url());
  // An empty address is turned into none, so telemetry is opened without an address rather than
  // with a blank one.
  auto telemetry = open_telemetry(base_url.empty() ? std::nullopt
                                                   : std::optional<std::string_view>(base_url),
                                  *data_folder);
  read_library_with(telemetry, [studio = app.state.get<Studio>()](bool wait)
                        -> std::optional<std::filesystem::path> {
    // A caller that may wait takes the read lock; otherwise try_lock is used and a lock held
    // elsewhere gives none at once, the same answer as when no library is set.
    if (wait) {
      auto library = studio->library.read();
      return library ? **library : std::nullopt;
    }
    auto library = studio->library.try_lock();
    return library ? **library : std::nullopt;
  });
  log_diagnostics_into(telemetry);
  install_panic_hook(telemetry);
  app.state.manage(std::make_shared<TelemetryWorker>(telemetry));
  // The local handle is moved away here, so each use of it, including the log, the panic hook and
  // the worker, has to stand above this line.
  app.state.manage(std::make_shared<Telemetry>(std::move(telemetry)));

  app.state.manage(std::make_shared<Plans>());
  app.state.manage(std::make_shared<Exchanges>());
  app.state.manage(std::make_shared<PickedVideo>());
  app.state.manage(std::make_shared<JobKinds>());
  app.state.manage(std::make_shared<LastScript>());
  app.state.manage(std::make_shared<Capture>());
  app.state.manage(std::make_shared<Output>());
  app.state.manage(std::make_shared<StreamClocks>());
  // The conversion hands over the AudioSystem interface type instead of the concrete PulseSystem.
  app.state.manage(std::shared_ptr<AudioSystem>(std::make_shared<PulseSystem>()));
  app.state.manage(std::make_shared<Store>(*data_folder / "fonts"));
  // The recogniser pointer is null in a build without DUBDESK_SPEECH, and the state is created all
  // the same.
  app.state.manage(new_auto_state(settings_file, *data_folder / "models",
                                  options.catalogue.value_or(builtin_catalogue()),
                                  built_recognizer()));
  return {};
}

}  // namespace dubdesk
