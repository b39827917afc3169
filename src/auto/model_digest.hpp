#pragma once
// The digest that names a model file as the folder holds it, for records of what a model
// made: the catalogue's where it lists one, else the file's own.
#include <filesystem>
#include <optional>
#include <string>

#include "auto/catalogue.hpp"

namespace dubdesk {

// The catalogue's SHA-256 text when it knows the file's digest; otherwise the digest of
// the file in the folder, when it is there at the catalogue's size, read once for each
// size and modification time it has in this process. None when neither can be known.
std::optional<std::string> model_file_digest(const std::filesystem::path& folder,
                                             const ModelFile& file);

}  // namespace dubdesk
