#pragma once
// Commits: finished work written beside its target is put in place by one rename, so a
// reader sees the old content or the new, never a mix, and the folder holding the target
// is flushed so that the new entry survives a power loss. Nothing outside this file renames.
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "core/files.hpp"

namespace dubdesk {

enum class Commit {
  Replace,    // an existing target is replaced
  NoReplace,  // EEXIST when anything exists at the target, which is then left alone
};

// A commit that went through: the target is in place. `unsynced` holds the failure of the
// folder's flush when there was one; only the durability of the entry is in doubt then.
struct Committed {
  std::error_code unsynced;
};

// Renames the finished temporary file onto the target and flushes the target's folder. On
// a failed rename the target is as it was and the temporary file is removed.
SysResult<Committed> commit_file(const std::filesystem::path& temp,
                                 const std::filesystem::path& target, Commit mode);

// Puts the staged folder in place of the target folder by one exchange of the two, then
// removes the old tree (a failure to remove it is logged, the commit stands). A target that
// does not exist yet is simply renamed to. Before the old tree goes, each entry named in
// `carried` moves from it into the new tree (a missing one is passed over; a failure is
// logged). The folder holding the target is flushed. On a failed exchange the old tree is
// whole and the staged folder is removed.
SysResult<Committed> replace_folder(const std::filesystem::path& staged,
                               const std::filesystem::path& target,
                               std::span<const std::string_view> carried = {});

// Moves what is at `from` (a file or a folder the caller keeps) to `to`; EEXIST when
// anything exists at `to`. On any failure both are left as they were.
SysResult<void> rename_no_replace(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

// Flushes the folder itself to disk: a rename or a new entry in it is durable only then.
std::error_code sync_folder(const std::filesystem::path& folder);

// commit_file (Replace) for a signal handler, which may call only async-signal-safe
// functions: the paths are C strings, nothing is allocated, and the folder to flush is
// named by the caller, since finding a path's folder would allocate. Answers 0 when the
// target is in place, else the rename's errno (the temporary file is then removed).
int commit_file_in_signal(const char* temp, const char* target, const char* folder) noexcept;

}  // namespace dubdesk
