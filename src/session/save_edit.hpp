#pragma once
// Saving the web application's edits: up to four files (script.json, session.json,
// mix.json, edit.json) guarded by the project's revision, which a save must be based on
// and raises by one. A save is first written whole to session-pending.json and then
// spread over the documents; the pending file goes only after the last document, so a
// crash in between leaves a save that the next open finishes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "library/studio.hpp"
#include "mix/mix_document.hpp"
#include "session/session_document.hpp"

namespace dubdesk {

// A save that has passed its checks; absent parts are not part of it.
struct PreparedEdit {
  std::optional<Session> session;  // checked and pruned
  std::optional<Mix> mix;          // checked against the reference script
  std::optional<Json> script;      // as sent
};

// edit.json's "rev" when it is a non-negative whole number; 0 in every other case.
std::uint64_t edit_revision(const std::filesystem::path& folder);

// Checks the parts of a save in the order script, state, mix and gives the first failure.
// The state and the mix are checked against the given script, or the stored one ({} when
// absent) when the save carries none.
Result<PreparedEdit> prepare_edit(const std::filesystem::path& folder,
                                  const std::optional<Json>& script,
                                  const std::optional<Json>& state, const std::optional<Json>& mix);

// Writes the prepared documents and then edit.json with `rev`; the session is merged with
// the stored session.json under the project's lock. The first failure stops the writes.
Status write_edit(const std::filesystem::path& folder, const PreparedEdit& prepared,
                  std::uint64_t rev);

// The whole save under the project's lock: "project.stale" unless `rev` is the project's
// revision; the new revision on success.
Result<std::uint64_t> save_edit_task(Studio& studio, const std::string& id, std::uint64_t rev,
                                     const std::optional<Json>& script,
                                     const std::optional<Json>& state,
                                     const std::optional<Json>& mix);

}  // namespace dubdesk
