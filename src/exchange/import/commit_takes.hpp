#pragma once
// Committing the staged takes of one import to the project: numbered, moved into the takes
// folder and entered in session.json, all of them or none.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "exchange/import/staged_take.hpp"

namespace dubdesk {

struct CommitOutcome {
  // One {"file", "line", "seconds" (null when not finite), "meta" (as stored), "chosen"}
  // per committed take, in the order of the staged takes.
  Json added = Json::array();
  // Staged takes left out: their capture was in the session or earlier in the list.
  std::uint64_t skipped = 0;
};

// Under the project's lock: session.json read (none: an empty one; it must be an object),
// the duplicates of a capture left out, the others numbered from one listing of the takes
// folder, its trash and the table, then moved in by renames that never replace a file,
// then session.json written once. "take.notSaved" "too many takes" when the table would
// pass 20000 takes, before anything is moved; "take.notSaved" ("detail") when a move fails
// and the write's error when session.json cannot be written, both after the moved files
// are removed again. load_json_file's errors; "internal" "poisoned lock". No staged file
// is left in any case; nothing is written when every take is skipped.
Result<CommitOutcome> commit_staged_takes(const std::filesystem::path& project,
                                          std::vector<StagedTake> staged);

}  // namespace dubdesk
