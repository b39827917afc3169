#pragma once
// Names and folders of files the program writes from names it was given.
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/error.hpp"

namespace dubdesk {

// Exactly one normal path component: not empty, not "." or "..", without "/", "\" or ":".
bool is_plain_file_name(std::string_view name);

// Creates the folder with every missing parent; an existing folder is no error.
std::error_code create_folder_all(const std::filesystem::path& folder);

// Nothing for success, else "folder.unwritable" ("folder": the whole path, "detail").
Status folder_error(const std::error_code& outcome, const std::filesystem::path& folder);

}  // namespace dubdesk
