#pragma once
// A project's identity across studios: packages name their source by it.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace dubdesk {

// The first `length` (at most 40) lowercase hex digits of the SHA-1 of the clock's
// nanoseconds, the process id, the seed and a process-wide call counter, joined by "|".
std::string new_uid(std::string_view seed, std::size_t length);

// The uid of the project in the folder: the one its project.json holds when that is 16 to
// 40 lowercase hex digits, else a new one (seeded by the folder's path, 20 digits) written
// into project.json, under the project's lock, so that processes packing at once agree on
// one. "project.fileMissing" ("file") without project.json; the errors of lock_project,
// read_project and write_project_json.
Result<std::string> project_uid(const std::filesystem::path& folder);

}  // namespace dubdesk
