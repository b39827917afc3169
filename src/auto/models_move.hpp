#pragma once
// Moving the model files to another folder: every catalogue file copied and verified into
// the target, the choice recorded in settings.json ("models": the path, or null for the
// default folder), the automation state switched, and only then the old folder cleared.
// Whatever fails before the switch deletes what the move made and leaves the old folder in
// use. Files travel as copies, so the target may lie on another file system.
#include <filesystem>
#include <functional>
#include <string>

#include "auto/auto_state.hpp"
#include "core/error.hpp"
#include "core/host/dialogs.hpp"
#include "core/host/emitter.hpp"

namespace dubdesk {

// Each catalogue file once, packs in table order and files in pack order.
ModelFiles catalogue_files(const Catalogue& catalogue);

// "models" = null when the target is the default folder as a path, else its path text.
Status save_models_setting(const std::filesystem::path& settings_file,
                           const std::filesystem::path& target,
                           const std::filesystem::path& default_folder);

// Deletes every catalogue file and its partial from the folder, then the folder when it is
// empty; failures are passed over (files that are not the catalogue's stay, and the folder).
void clear_models_folder(const Catalogue& catalogue, const std::filesystem::path& folder);

using MoveProgress = std::function<void(double fraction)>;

// Holds the models folder exclusively for its whole run, never waiting: "models.busy" while
// any job uses the folder or another move runs, and every user meanwhile is refused with
// "models.moving". The current folder (also spelled otherwise) touches no file and begins no
// job. A target whose path is not valid UTF-8, which settings.json could not record, is
// refused with "models.folder" before anything is made. progress gets the copied bytes'
// fraction. Failures: "models.folder" (the target cannot be made or written),
// "file.unreadable", "models.write", "models.checksum", "models.size", "models.download",
// "cancelled", or the error of set_setting.
Status move_models_folder(Auto& automation, std::filesystem::path target,
                          const MoveProgress& progress);

// default_models: back to the default folder; "job" events of kind "models", stage "move",
// the last one at 1.
Status default_models_task(Auto& automation, Emitter& emitter);

// pick_models: to the folder picked in the dialog titled `title` (checked first, no dialog
// then): true once the models live there, false when the dialog was cancelled.
Result<bool> pick_models_task(Auto& automation, Emitter& emitter, Dialogs& dialogs,
                              std::string title);

}  // namespace dubdesk
