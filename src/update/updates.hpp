#pragma once
// The managed state of the updater and the record the page sees of an update.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/guarded.hpp"

namespace dubdesk {

// A release that a check found, as the updater describes it.
struct FoundUpdate {
  std::string version;
  std::optional<std::int64_t> date_ms;  // milliseconds since the Unix epoch
  Json document;                        // the release document
  std::string download_url;
  std::string signature;
};

struct HeldUpdate {
  std::optional<FoundUpdate> found;
  // The downloaded release, its signature checked: a file of the updates folder, only
  // together with `found`. Whoever drops it from the state removes the file.
  std::optional<std::filesystem::path> file;
};

// What a download may take: past `largest` bytes it fails, and so it does when fewer than
// `slowest_bytes` a second come on average over `slow_for`.
struct DownloadLimits {
  std::uint64_t largest = std::uint64_t{1} << 30;
  std::uint64_t slowest_bytes = 1024;
  std::chrono::seconds slow_for{30};
};

struct Updates {
  std::filesystem::path executable;  // the running program, whose folder an install replaces
  std::filesystem::path folder;      // where downloads are written
  DownloadLimits limits;
  Guarded<HeldUpdate> held;
  std::atomic<bool> downloading{false};  // one download at a time
};

// Removes the held file, if any, and forgets it.
void drop_held_file(HeldUpdate& held);

// How an installed update takes over: the shell ends its event loop, runs the exit
// clean-up and starts the given executable in place of the running one.
struct AppRestart {
  std::function<void(const std::filesystem::path& executable)> restart;
};

struct UpdateInfo {
  std::string version;
  std::string notes_uk;
  std::string notes_en;
  std::optional<std::int64_t> date_ms;
  bool ready = false;
};

// The notes are the trimmed texts of the document's "notes_i18n" "uk" and "en", "" where
// the document has none.
UpdateInfo update_info(const FoundUpdate& update, bool ready);
// {"version", "notes": {"uk", "en"}, "date", "ready"}.
Json update_info_json(const UpdateInfo& info);

// The error of a poisoned lock of Updates.
AppError poisoned_lock_error();

}  // namespace dubdesk
