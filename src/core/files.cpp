/*
 * Reads whole files, replaces them through temporary siblings, and builds JSON reading and writing
 * on top. A write goes from write_file_atomic through create_temp_file and finish_temp_file to
 * commit_file, so the target is touched only once the new content is complete and flushed. Reads
 * go through open_regular_file, where a missing file is an empty optional and other failures are
 * errors. Temporary names carry the process id, from which sweep_dead_temp_files tells leftovers
 * from files still in use.
 */
#include "core/files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "core/commit.hpp"
#include "core/diagnostics.hpp"
#include "core/json/writer.hpp"
#include "core/utf8.hpp"
#include "core/last_error.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// Shared by all threads of the process, so two writers of the same target never draw the same
// number; the process id in the name separates processes.
std::atomic<std::uint64_t> temp_counter{0};

AppError file_error(ErrorCode code, const fs::path& path) {
  return error_new(code).with_string("file", file_name_text(path));
}

}  // namespace

SysResult<void> write_all_bytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(last_error());
    }
    // A write may take only part: after 5 of 12 bytes, the loop goes on with the remaining 7. On
    // an error, the bytes already written stay in the file.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<std::optional<UniqueFd>> open_regular_file(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) {
    if (errno == ENOENT) return std::nullopt;
    return tl::unexpected(file_error(ErrorCode::FileUnreadable, path).with_detail(last_error()));
  }
  struct stat info {};
  // The type is asked of the open descriptor, not of the path, so the answer holds for the very
  // file that will be read, even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) {
    return tl::unexpected(file_error(ErrorCode::FileUnreadable, path).with_detail(last_error()));
  }
  if (S_ISDIR(info.st_mode)) {
    return tl::unexpected(file_error(ErrorCode::FileUnreadable, path)
                              .with_detail(std::make_error_code(std::errc::is_a_directory)));
  }
  if (!S_ISREG(info.st_mode)) {
    return tl::unexpected(
        file_error(ErrorCode::FileUnreadable, path).with_detail("not a regular file"));
  }
  return std::optional<UniqueFd>(std::move(fd));
}

SysResult<bool> disk_has_room(const fs::path& folder, std::uintmax_t bytes) {
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) return tl::unexpected(last_error());
  // Available blocks times the block size: 1000 blocks of 4096 bytes are 4096000 bytes. The cast
  // widens before multiplying.
  const std::uintmax_t free = static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
  return bytes <= free;
}

Result<std::optional<std::string>> read_file_bytes(const fs::path& path,
                                                   const std::optional<ReadLimit>& limit) {
  auto opened = open_regular_file(path);
  if (!opened) return tl::unexpected(std::move(opened).error());
  if (!*opened) return std::nullopt;
  const UniqueFd fd = std::move(**opened);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return tl::unexpected(file_error(ErrorCode::FileUnreadable, path).with_detail(last_error()));
  }
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  if (limit && size > limit->bytes) return tl::unexpected(limit->too_big);
  // Room for one byte more than the file holds shows a file that grew; with a limit the
  // buffer never grows past one byte beyond it.
  const std::uintmax_t cap = limit ? limit->bytes + 1 : UINTMAX_MAX;
  // A 10-byte file without a limit gets an 11-byte buffer: the first read can fill 10 bytes, and
  // the next finds the end without any growing. A file that reports size 0 but has content starts
  // with one byte and doubles from there.
  std::string content(static_cast<std::size_t>(std::min(cap, size + 1)), '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      // With a limit of 100 the cap is 101; a buffer filled to 101 bytes already proves the file
      // too large, so reading stops and the check after the loop refuses it.
      if (content.size() >= cap) break;
      content.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(cap, content.size() * 2)));
    }
    const ssize_t got = ::read(fd.get(), content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(file_error(ErrorCode::FileUnreadable, path).with_detail(last_error()));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (limit && filled > limit->bytes) return tl::unexpected(limit->too_big);
  content.resize(filled);
  return content;
}

Result<std::string> read_existing_file(const fs::path& path,
                                       const std::optional<ReadLimit>& limit) {
  auto bytes = read_file_bytes(path, limit);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  if (!*bytes) {
    return tl::unexpected(file_error(ErrorCode::FileUnreadable, path)
                              .with_detail(std::make_error_code(std::errc::no_such_file_or_directory)));
  }
  return std::move(**bytes);
}

SysResult<TempFile> create_temp_file(const fs::path& folder, std::string_view name) {
  const std::string pid = std::to_string(::getpid());
  for (;;) {
    const std::uint64_t n = temp_counter.fetch_add(1);
    fs::path path =
        folder / ("." + std::string(name) + "." + pid + "." + std::to_string(n) + ".tmp");
    // O_EXCL makes an existing name fail with EEXIST rather than be opened, so no other writer's
    // file is ever overwritten; the loop then draws the next number.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return TempFile{std::move(path), UniqueFd(fd)};
    if (errno != EEXIST && errno != EINTR) return tl::unexpected(last_error());
  }
}

namespace {

// The process id in a name ".<name>.<pid>.<n>.tmp", if it is one.
std::optional<pid_t> temp_file_pid(std::string_view name) {
  constexpr std::string_view kEnd = ".tmp";
  if (!name.starts_with('.') || !name.ends_with(kEnd)) return std::nullopt;
  name.remove_suffix(kEnd.size());
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // The name is taken apart from the right because the target's name may hold dots itself:
  // ".a.srt.412.7.tmp" gives counter 7 and process id 412. A name with nothing before the process
  // id, such as ".412.7.tmp", is not a match.
  const auto last = name.rfind('.');
  if (last == std::string_view::npos || last == 0 || !digits(name.substr(last + 1))) {
    return std::nullopt;
  }
  const auto before = name.rfind('.', last - 1);
  if (before == std::string_view::npos || before == 0) return std::nullopt;
  const std::string_view pid = name.substr(before + 1, last - before - 1);
  // Nine digits at most keep the value within a 32-bit pid_t, so neither stol nor the cast can
  // overflow.
  if (!digits(pid) || pid.size() > 9) return std::nullopt;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

}  // namespace

void sweep_dead_temp_files(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
    const auto pid = temp_file_pid(file_name_text(entries->path()));
    std::error_code kind;
    // Process id 0 must not reach kill, where it means the caller's own process group. Signal 0
    // sends nothing and only checks whether the process exists.
    if (!pid || *pid <= 0 || !entries->is_regular_file(kind)) continue;
    // A process that has ended cannot be signalled; one of another user can (EPERM).
    if (::kill(*pid, 0) != 0 && errno == ESRCH) discard_path(entries->path());
  }
}

SysResult<fs::path> finish_temp_file(TempFile temp, std::string_view bytes) {
  // The error code is passed in as a value, so it is taken before closing and unlinking can change
  // errno.
  const auto discard = [&temp](std::error_code failure) {
    temp.file.reset();
    ::unlink(temp.path.c_str());
    return tl::unexpected(failure);
  };
  if (auto written = write_all_bytes(temp.file.get(), bytes); !written) {
    return discard(written.error());
  }
  // The flush comes before the path is handed back for renaming; otherwise a crash could leave the
  // target's name on content that never reached the disk.
  if (::fsync(temp.file.get()) != 0) return discard(last_error());
  temp.file.reset();
  return std::move(temp.path);
}

SysResult<fs::path> write_temp_file(const fs::path& folder, std::string_view name,
                                    std::string_view bytes) {
  auto temp = create_temp_file(folder, name);
  if (!temp) return tl::unexpected(temp.error());
  return finish_temp_file(std::move(*temp), bytes);
}

Status write_file_atomic(const fs::path& target, std::string_view bytes) {
  if (target.empty() || !target.has_filename()) {
    return tl::unexpected(
        error_new(ErrorCode::FileWriteFailed).with_string("file", utf8_lossy(target.native())));
  }
  // A bare name such as "a.json" has no parent, so "." stands in. The temporary file must share
  // the target's folder, since a rename cannot cross file systems.
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) {
    return tl::unexpected(error_new(ErrorCode::FolderUnwritable)
                              .with_string("folder", utf8_lossy(parent.native()))
                              .with_detail(ec));
  }
  const std::string name = file_name_text(target);
  auto temp = write_temp_file(parent, name, bytes);
  if (!temp) {
    return tl::unexpected(
        error_new(ErrorCode::FileWriteFailed).with_string("file", name).with_detail(temp.error()));
  }
  // Once the target has been replaced, a folder that cannot be flushed is not reported.
  if (auto committed = commit_file(*temp, target, Commit::Replace); !committed) {
    return tl::unexpected(error_new(ErrorCode::FileWriteFailed)
                              .with_string("file", name)
                              .with_detail(committed.error()));
  }
  return {};
}

std::string file_name_text(const fs::path& path) {
  // The last component that names something: "a/b/" and "a/b/." name b, "a/.." and "/"
  // name nothing.
  std::string last;
  for (const fs::path& part : path) {
    const std::string& text = part.native();
    if (text.empty() || text == "." || text == "/") continue;
    last = text;
  }
  if (last == "..") return {};
  return utf8_lossy(last);
}

Result<std::optional<Json>> read_json_file(const fs::path& path, const JsonReadOptions& options) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  // Only a missing file gives none; an empty one still goes to the parser.
  if (!*bytes) return std::nullopt;
  auto value = json_parse(**bytes, options);
  if (!value) {
    return tl::unexpected(file_error(ErrorCode::FileCorrupt, path).with_detail(value.error()));
  }
  return std::move(*value);
}

Status write_json_pretty(const fs::path& path, const Json& value) {
  std::string buffer;
  buffer.reserve(128);
  // The whole text is built before any file is touched, so a value that cannot be written leaves
  // the old file as it was.
  if (auto written = json_write(buffer, value, JsonLayout::Pretty); !written) {
    return tl::unexpected(error_from_json(written.error()));
  }
  buffer += '\n';
  return write_file_atomic(path, buffer);
}

void discard_path(const fs::path& path) noexcept {
  std::error_code ec;
  // A path with nothing there is no error for remove_all, so nothing is logged; a symbolic link is
  // removed itself, not what it points to.
  fs::remove_all(path, ec);
  if (ec) {
    diagnostics("dubdesk::files")->warn("{} was not removed: {}", path.string(), ec.message());
  }
}

bool is_existing_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace dubdesk
