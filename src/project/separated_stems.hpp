#pragma once
// The size and the removal of a project's separated stems (its folder "stems"), which the
// separation's commands and the project's deletion share.
#include <cstdint>
#include <filesystem>

#include "core/error.hpp"

namespace dubdesk {

// The bytes of the regular files directly in "stems" (a folder or a link adds nothing, an
// entry that cannot be read is skipped); 0 without a readable folder.
std::uint64_t separated_size(const std::filesystem::path& project);

// Sets "stems" aside as ".separate-gone-<pid>" (a leftover of that name removed first),
// so that it vanishes for every reader at once, then removes the aside folder, whose
// failures are ignored. Nothing to do without "stems"; "file.busy" ("file" "stems",
// "detail") when it cannot be set aside, the stems then as they were.
Status remove_separated(const std::filesystem::path& project);

}  // namespace dubdesk
