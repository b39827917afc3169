#pragma once
// Installing a finished separation: its work folder becomes the project's "stems".
#include <filesystem>
#include <system_error>

#include "core/error.hpp"

namespace dubdesk {

// "file.writeFailed" ("file" ".separate", "detail") for a failed work-folder operation.
AppError error_separate_folder(const std::error_code& ec);

// Sets the old "stems" aside as ".separate-old-<pid>" (a leftover of that name removed
// first), renames the work folder to "stems" and removes the aside folder. No rename
// replaces anything. "file.writeFailed" ("file" "stems", "detail") when the old stems
// cannot be set aside (the work folder stays), or when the work folder cannot take their
// place (the old stems are put back, the work folder removed).
Status swap_in_stems(const std::filesystem::path& project, const std::filesystem::path& work);

}  // namespace dubdesk
