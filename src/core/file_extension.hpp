#pragma once
// Telling kinds of file apart by the extension of their name, and giving a chosen name the
// extension of what is written there.
#include <filesystem>
#include <span>
#include <string_view>

#include "core/error.hpp"

namespace dubdesk {

// The extension without its dot, lower-cased in ASCII, is one of `extensions` (given in
// lower case); false when the path has none or it is not text.
bool has_extension_in(const std::filesystem::path& path,
                      std::span<const std::string_view> extensions);

// Where a file of the kind `extension` (lower case, without the dot) goes when the user
// chose `chosen` in a save dialog: the chosen path when its extension is that one in any
// letter case, else the path with its extension replaced by it (or extended with it). When
// the name had to change and a file of the new name exists, it is refused, since the user
// confirmed only the name they chose: "file.writeFailed" ("file", "detail").
Result<std::filesystem::path> save_target(const std::filesystem::path& chosen,
                                          std::string_view extension);

}  // namespace dubdesk
