#pragma once
// Moving a take between takes/ and takes/trash/. session.json is not touched: a trashed
// take keeps its entry, its number and its metadata.
#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace dubdesk {

enum class TrashMove { ToTrash, Restore };

// "request.invalid" "bad take name" for a name that is no take name; "io" when the trash
// folder cannot be made; "take.nameTaken" when the destination exists (nothing is moved,
// and a file that appears there meanwhile is never replaced); "take.moveFailed" with the
// system's text when the rename fails otherwise.
Status move_take_file(const std::filesystem::path& project, std::string_view file,
                      TrashMove direction);

}  // namespace dubdesk
