#pragma once
// The managed state of the updater and the record the page sees of an update.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
  std::optional<std::vector<std::uint8_t>> bytes;  // only together with `found`
};

struct Updates {
  std::filesystem::path executable;  // the running program, whose folder an install replaces
  Guarded<HeldUpdate> held;
};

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
