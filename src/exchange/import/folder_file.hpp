#pragma once
// A file of an inspected folder, opened once for the import: the inspection saw it some
// time ago, so what is at its name now is judged again, and everything the import does
// with it (reading, converting) goes through that one descriptor.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/error.hpp"
#include "core/opened_path.hpp"

namespace dubdesk {

// The largest folder file the import reads.
inline constexpr std::uint64_t kFolderFileCap = 536870912;

struct FolderFile {
  OpenedPath opened;  // its name under /proc, for the tool
  std::string bytes;
};

// The file at the path when it is a regular file and no link, opened without waiting (a
// FIFO put there answers at once) and read from that descriptor, at most 512 MiB + 1
// bytes. "file.unreadable" ("file": `name`, "detail") when it cannot be opened, is no
// regular file or cannot be read; "take.tooBig" when it is, or grows while read, larger
// than 512 MiB.
Result<FolderFile> read_folder_file(const std::filesystem::path& path, const std::string& name);

}  // namespace dubdesk
