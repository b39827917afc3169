#pragma once
// Installing a release on Linux: the release is the application's folder as a gzip'd tar
// archive. It is unpacked beside the running folder, checked, and swapped in by one exchange;
// a failure at any step leaves the running version in place.
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace dubdesk {

// Replaces `install_folder` with the archive's content, which must hold a regular file
// named `executable_name` at its top. Answers the new executable's path.
tl::expected<std::filesystem::path, std::string> install_release(
    const std::filesystem::path& archive, const std::filesystem::path& install_folder,
    std::string_view executable_name);

}  // namespace dubdesk
