#pragma once
// Telling kinds of file apart by the extension of their name.
#include <filesystem>
#include <span>
#include <string_view>

namespace dubdesk {

// The extension without its dot, lower-cased in ASCII, is one of `extensions` (given in
// lower case); false when the path has none or it is not text.
bool has_extension_in(const std::filesystem::path& path,
                      std::span<const std::string_view> extensions);

}  // namespace dubdesk
