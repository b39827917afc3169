#pragma once
// The hard link that keeps a project's film inside the project folder.
#include <filesystem>
#include <system_error>

namespace dubdesk {

// Makes `link` a hard link to the file that `film` names. A film picked through a symbolic
// link is linked at its target: a link to the symbolic link itself would dangle once its
// relative target is read from the project's folder. The system's error when the link
// cannot be made (another file system, no right to link the file, `link` exists).
std::error_code link_film(const std::filesystem::path& film, const std::filesystem::path& link);

}  // namespace dubdesk
