#pragma once
// Whole-file replacement that a reader never sees half done, and the JSON document helpers
// built on it. A new content goes to a hidden temporary sibling
// (".<name>.<pid>.<counter>.tmp"), is forced to disk and renamed over the target.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tl/expected.hpp>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "core/json/reader.hpp"
#include "core/unique_fd.hpp"

namespace dubdesk {

template <class T>
using SysResult = tl::expected<T, std::error_code>;

// A new temporary file and its descriptor (open for writing only).
struct TempFile {
  std::filesystem::path path;
  UniqueFd file;
};

// Creates a new, empty temporary file for the target file name in the folder; a name that
// exists already (a leftover of a crash) is passed over for the next counter value.
SysResult<TempFile> create_temp_file(const std::filesystem::path& folder, std::string_view name);

// Removes the temporary files of create_temp_file in the folder (not below it) whose
// process has ended: what a killed run left behind. Those of running processes, this one
// among them, stay; failures are logged and passed over.
void sweep_dead_temp_files(const std::filesystem::path& folder);

// Writes the bytes to the end of the file, forces it to disk and closes it; gives its path.
// On a failure the temporary file is removed. Writers that stream content into a file of
// create_temp_file end with this call (with the last bytes or none).
SysResult<std::filesystem::path> finish_temp_file(TempFile temp, std::string_view bytes);

// A temporary file in the folder holding the bytes, flushed to disk and closed.
SysResult<std::filesystem::path> write_temp_file(const std::filesystem::path& folder,
                                                 std::string_view name, std::string_view bytes);

// Writes every byte to the descriptor, going on after interrupted or partial writes.
SysResult<void> write_all_bytes(int fd, std::string_view bytes);

// Replaces the target with exactly these bytes, creating missing folders above it.
// "file.writeFailed" ("file") without a file name; "folder.unwritable" ("folder": the full
// path, "detail") when the folder cannot be made; "file.writeFailed" ("file": the name,
// "detail") when writing or the rename fails, leaving the old target and no temporary file.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// The last component of the path as text (ill-formed UTF-8 replaced by U+FFFD); empty
// when the path names no file (empty, a root, ending in "..").
std::string file_name_text(const std::filesystem::path& path);

// A file's bytes beyond which reading stops, and the error that answers a larger file.
struct ReadLimit {
  std::uintmax_t bytes;
  AppError too_big;
};

// A regular file opened for reading (links followed); none when it does not exist. Opening
// does not wait on a FIFO. "file.unreadable" ("file": the name, "detail") when it cannot
// be opened or is no regular file.
Result<std::optional<UniqueFd>> open_regular_file(const std::filesystem::path& path);

// Whether the disk holding the folder has room for `bytes` more, as an unprivileged
// writer sees it.
SysResult<bool> disk_has_room(const std::filesystem::path& folder, std::uintmax_t bytes);

// The whole content of a regular file; none when it does not exist. Opening does not wait on
// a FIFO. "file.unreadable" ("file": the name, "detail") when it cannot be read or is no
// regular file. With a limit, a file larger than it, when opened or grown while read, gives
// the limit's error, and no more than one byte past the limit is ever read.
Result<std::optional<std::string>> read_file_bytes(const std::filesystem::path& path,
                                                   const std::optional<ReadLimit>& limit = {});
// The same for a file that must exist: a missing one is "file.unreadable" too.
Result<std::string> read_existing_file(const std::filesystem::path& path,
                                       const std::optional<ReadLimit>& limit = {});

// The JSON value of a file; none when the file does not exist. "file.unreadable" when it
// cannot be read or is no regular file, "file.corrupt" when it is not one JSON value; both
// with "file" (the name) and "detail".
Result<std::optional<Json>> read_json_file(const std::filesystem::path& path,
                                           const JsonReadOptions& options = {});

// Writes the value in the pretty layout with one final line feed, by write_file_atomic.
Status write_json_pretty(const std::filesystem::path& path, const Json& value);

// True when a regular file is at the path (links followed); a failure to look counts as none.
bool is_existing_file(const std::filesystem::path& path);

// Removes what is at the path, a folder with all it holds, where a failure changes nothing
// for the caller (a clean-up): the failure goes to the diagnostics log and is not returned.
void discard_path(const std::filesystem::path& path) noexcept;

}  // namespace dubdesk
