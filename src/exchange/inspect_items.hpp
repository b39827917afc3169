#pragma once
// The items an inspection answers, one per take of a package or WAV file of a folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "exchange/exchanges.hpp"

namespace dubdesk {

inline constexpr std::size_t kHeadBytes = 4096;  // what is ever read of one take
inline constexpr std::size_t kMaxFolderWavs = 4000;

// A duration rounded to milliseconds, halves away from zero.
double rounded_seconds(double seconds);

// The folder's WAV files (regular files named "*.wav" in any case, not dot files), in
// byte order of their names as text, each looked at by its first 4096 bytes.
struct FolderItems {
  std::vector<std::string> names;  // as listed, in item order
  Json items = Json::array();
};
// "file.unreadable" ("file": the folder's name, "detail") when it cannot be listed;
// "exchange.noWavs" for none; "exchange.tooMany" ("max" 4000) past 4000.
Result<FolderItems> inspect_folder(const std::filesystem::path& folder);

// The inspection of a takes package against the project folder, and what identifies the
// package file. "exchange.rolesPackage" for a roles package; open_package's,
// "project.fileMissing" ("file"), read_project's and the session's read errors;
// "exchange.corrupt" when a take member cannot be looked at.
struct PackageItems {
  Json inspection;  // without its token
  PackageSource source;
};
Result<PackageItems> inspect_package(const std::filesystem::path& package,
                                     const std::filesystem::path& project);

}  // namespace dubdesk
