#pragma once
// Finding a project's moved original film again: the user picks the file, it must be the
// same film (same picture size, length within two seconds), and it is linked into the
// project's "source" folder, or recorded by its path when it cannot be linked.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/host/dialogs.hpp"
#include "core/json/json.hpp"
#include "ffmpeg/probe.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// Nothing when the probe matches film.json's "width", "height" and "frames" ÷ "fps"
// within 2 seconds; else "import.otherVideo" with what was found and what was wanted.
Status check_same_film(const Probe& probe, const Json& film);

// Records the chosen film for the project at `project` whose film.json is `film`: a hard
// link "source/<safe name>" (original.json removed) or, where no link can be made,
// original.json with its path (film.json's "source" removed).
Status record_original(const std::filesystem::path& project, Json film,
                       const std::filesystem::path& chosen);

// True when relinked, false when the dialog was closed without a file.
Result<bool> relink_original(Studio& studio, Dialogs& dialogs, std::string title,
                             std::string_view id);

}  // namespace dubdesk
