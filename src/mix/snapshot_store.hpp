#pragma once
// The project's named mix versions ("mix-snapshots.json"): the records, their reading and
// writing. Every read-modify-write of the file holds the project's lock (project_lock),
// which other processes wait for too.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "mix/mix_document.hpp"

namespace dubdesk {

// One saved version: "s" and the store's `next` at saving, its trimmed name, the UTC time
// of the save and the mix as it was checked then.
struct Snap {
  std::string id;
  std::string name;
  std::string at;
  Mix mix;
};

// The file: its format version, the number of the next version's id (it only grows, so an
// id is never given twice) and the versions oldest first.
struct SnapStore {
  std::uint32_t v = 1;
  std::uint64_t next = 1;
  std::vector<Snap> list;
};

inline constexpr std::string_view kSnapshotsFile = "mix-snapshots.json";

// The project's store; the empty one when the file does not exist. "file.unreadable" and
// "file.corrupt" ("file": the full path, "detail") when it cannot be read or is no store (also
// for a repeated key outside a mix's maps); "project.fileInvalid" ("file", "detail"
// "unknown version N") when `v` is not 1.
Result<SnapStore> read_snapshots(const std::filesystem::path& folder);

// Replaces the file with the store: two-space indents, the keys in declaration order, each
// mix in the layout of mix.json one level further in, and a final line feed.
Status write_snapshots(const std::filesystem::path& file, const SnapStore& store);

}  // namespace dubdesk
