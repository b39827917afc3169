#pragma once
// The one ZIP writer of the program (libzip), into a file we opened. libzip writes the
// whole archive when it is closed and reads the members' sources only then; it writes
// through a source of ours over that one descriptor, so it makes no temporary file of its
// own. Every member gets the same fixed date, Unix mode 0644 and no comment; the UTF-8
// name flag stands only on names that are not ASCII; ZIP64 fields only where a size needs
// them.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/unique_fd.hpp"
#include "core/zip/zip_archive.hpp"

namespace dubdesk {

// 1980-01-01 00:00:00 in MS-DOS form, and a regular file with mode 0644 in Unix form.
inline constexpr std::uint16_t kZipDosDate = 0x0021;
inline constexpr std::uint16_t kZipDosTime = 0x0000;
inline constexpr std::uint32_t kZipFileAttributes = 0x81A40000;

// Called when the writer starts reading a file member's source, on the closing thread.
using ZipMemberHook = std::function<void()>;

// A file member's source that could not be read while the archive was written.
struct ZipSourceFault {
  std::filesystem::path path;
  std::string member;
  std::string detail;
  bool reading = false;  // it failed while read, not when opened or checked
};

class ZipWriter {
 public:
  // A new, empty archive written into `file` (open for writing, at its start) when closed.
  static ZipResult<ZipWriter> create(UniqueFd file);
  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;
  ~ZipWriter();  // discards the archive unwritten

  // Appends a member holding the bytes, deflated at level 6.
  ZipResult<void> add_bytes(std::string_view name, std::string bytes);
  // Appends a stored member with the content of the regular file of `size` bytes whose
  // device and inode are given. The file is opened again only when the archive is written
  // (`on_open` is called then, first); it must still be that file and hold that many bytes.
  ZipResult<void> add_file(std::string_view name, const std::filesystem::path& path, dev_t device,
                           ino_t inode, std::uint64_t size, ZipMemberHook on_open = {});
  // Writes the archive and flushes the file to disk. A source that failed is named by
  // source_fault(). The writer holds nothing afterwards, whatever the outcome.
  ZipResult<void> close();
  const std::optional<ZipSourceFault>& source_fault() const;

 private:
  struct State;
  explicit ZipWriter(std::unique_ptr<State> state);
  ZipResult<void> settle(std::int64_t index, bool deflate);
  std::unique_ptr<State> state_;
};

}  // namespace dubdesk
