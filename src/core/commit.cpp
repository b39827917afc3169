#include "core/commit.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "core/diagnostics.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// The steps every commit is made of, async-signal-safe: each answers 0 or the errno.
int rename_with(const char* from, const char* to, unsigned flags) noexcept {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags) == 0 ? 0 : errno;
}

int flush_folder(const char* folder) noexcept {
  const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  const int failure = ::fsync(dir) == 0 ? 0 : errno;
  ::close(dir);
  return failure;
}

std::error_code as_error(int number) {
  return number == 0 ? std::error_code() : std::error_code(number, std::system_category());
}

fs::path folder_of(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

}  // namespace

std::error_code sync_folder(const fs::path& folder) { return as_error(flush_folder(folder.c_str())); }

SysResult<void> rename_no_replace(const fs::path& from, const fs::path& to) {
  if (const int failure = rename_with(from.c_str(), to.c_str(), RENAME_NOREPLACE)) {
    return tl::unexpected(as_error(failure));
  }
  return {};
}

SysResult<Committed> commit_file(const fs::path& temp, const fs::path& target, Commit mode) {
  const unsigned flags = mode == Commit::NoReplace ? RENAME_NOREPLACE : 0;
  if (const int failure = rename_with(temp.c_str(), target.c_str(), flags)) {
    ::unlink(temp.c_str());
    return tl::unexpected(as_error(failure));
  }
  return Committed{sync_folder(folder_of(target))};
}

SysResult<Committed> replace_folder(const fs::path& staged, const fs::path& target,
                                    std::span<const std::string_view> carried) {
  int failure = rename_with(staged.c_str(), target.c_str(), RENAME_EXCHANGE);
  const bool exchanged = failure == 0;
  if (failure == ENOENT) {
    failure = rename_with(staged.c_str(), target.c_str(), RENAME_NOREPLACE);
  }
  if (failure != 0) {
    discard_path(staged);
    return tl::unexpected(as_error(failure));
  }
  if (exchanged) {
    // The old tree now stands under the staged name.
    for (const std::string_view name : carried) {
      const fs::path from = staged / name;
      const int moved = rename_with(from.c_str(), (target / name).c_str(), 0);
      if (moved != 0 && moved != ENOENT) {
        diagnostics("dubdesk::files")
            ->warn("{} was not carried over: {}", from.string(), as_error(moved).message());
      }
    }
    discard_path(staged);
  }
  return Committed{sync_folder(folder_of(target))};
}

int commit_file_in_signal(const char* temp, const char* target, const char* folder) noexcept {
  if (const int failure = rename_with(temp, target, 0)) {
    ::unlink(temp);
    return failure;
  }
  (void)flush_folder(folder);
  return 0;
}

}  // namespace dubdesk
