#pragma once
// The three commands over a project's named mix versions. Each answers the versions whose
// mix passes check_mix against today's script, pruned by it, newest first, as
// [{"id", "name", "at", "mix"}]; versions that fail stay stored and counted, unanswered.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "library/studio.hpp"
#include "mix/snapshot_store.hpp"

namespace dubdesk {

inline constexpr std::size_t kMaxSnapshots = 24;
inline constexpr std::size_t kMaxSnapshotName = 60;

// The name trimmed of White_Space at both ends: 1 to 60 characters without a control
// character, else "mix.snapshotName" ("max": 60).
Result<std::string> snapshot_name(std::string_view given);

// The project's script document; "project.fileMissing" ("file": "script.json") when it is
// absent, the errors of read_json_file when it cannot be read.
Result<Json> read_script_value(const std::filesystem::path& folder);

// The answer made of the stored versions.
Json visible_snapshots(std::vector<Snap> list, const Json& script);

// The stored versions; listing never writes the file.
Result<Json> mix_snapshots(const Studio& studio, std::string_view id);

// Stores the mix (first read by mix_from_value against the script) as a new version. The
// name is checked first, then the script and the mix, then the count: "mix.snapshotTooMany"
// ("max": 24) when 24 are stored, hidden ones included.
Result<Json> save_mix_snapshot(const Studio& studio, std::string_view id, std::string_view name,
                               const Json& mix);

// Removes every version with the id ("mix.snapshotMissing" when none has it). The script is
// read after the file is written, so its failure comes with the removal stored.
Result<Json> delete_mix_snapshot(const Studio& studio, std::string_view id, std::string_view snap);

}  // namespace dubdesk
