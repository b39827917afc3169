#pragma once
// The staging of one import's picks from its source, shared by the import and its two
// kinds of source: what every step needs, and what staging hands on to the commit.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "exchange/exchanges.hpp"
#include "exchange/import/import_options.hpp"
#include "exchange/import/staged_take.hpp"
#include "library/studio.hpp"
#include "package/manifest.hpp"

namespace dubdesk {

struct ImportWork {
  Studio& studio;
  std::filesystem::path project;
  std::filesystem::path takes;
  const ImportOptions& options;
  std::unordered_set<std::string> line_ids;
  std::map<std::string, const Json*> lines;  // the script's line objects by id
  std::uint32_t revision = 0;
  std::string batch;
};

struct StagedImport {
  std::vector<StagedTake> takes;  // in the order of the picks
  Json failed = Json::array();    // {"name", "fault"} per folder file refused
  // A package's room tone when it was asked for and read, with the manifest's roles.
  std::optional<std::string> room_tone;
  std::vector<ManifestRole> roles;
  std::optional<std::string> author;
};

// Each pick's file read, converted when the WAV reader refuses it, and staged; a file that
// fails is recorded and the next follows. "request.invalid" "no such file" or "no such line"
// fail the whole call.
Result<StagedImport> stage_folder_picks(const ImportWork& work, const FolderSource& source);

// Each pick's take staged; the first failure ends the call. "exchange.stale" when the file
// is not the one inspected; open_package's; "exchange.rolesPackage"; read_project's and
// "project.fileMissing"; "exchange.otherProject" ("title") unless forced; "request.invalid"
// "no such take"; "take.notSaved" "not enough free space" when the picked members declare
// more than the takes disk has free; the members' and staging's.
Result<StagedImport> stage_package_picks(const ImportWork& work, const PackageSource& source);

}  // namespace dubdesk
