/*
 * Builds a package in a temporary file and moves it onto the target only when it is complete.
 * Creation pairs a ZipWriter with the temporary path, the add functions hand it members, and
 * finishing closes the archive before committing the file. An engaged archive_ means members can
 * still be added, and a non-empty temp_ means there is a file to remove. The destructor relies on
 * these two fields, so each path out of this code has to leave them truthful.
 */
#include "package/package_writer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include "core/commit.hpp"
#include "core/files.hpp"
#include "core/json/writer.hpp"
#include "core/utf8.hpp"
#include "package/manifest_json.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

AppError write_failed(std::string file, std::string_view detail) {
  return error_new(ErrorCode::FileWriteFailed).with_string("file", std::move(file)).with_detail(detail);
}

AppError unreadable(const fs::path& source, std::string_view detail) {
  return error_new(ErrorCode::FileUnreadable)
      .with_string("file", file_name_text(source))
      .with_detail(detail);
}

// The archive is empty after a finish, a discard or a move. Callers run this first because they
// dereference archive_ straight afterwards.
Status check_open(const std::optional<ZipWriter>& archive) {
  if (!archive) return Unexpected(error_internal("package already finished"));
  return {};
}

}  // namespace

PackageWriter::PackageWriter(ZipWriter archive, fs::path temp, fs::path target)
    : archive_(std::move(archive)), temp_(std::move(temp)), target_(std::move(target)) {}

// A plain move would leave the other optional engaged and its path unspecified. Exchanging both
// for empty values keeps the moved-from writer's destructor from unlinking the file this one now
// owns.
PackageWriter::PackageWriter(PackageWriter&& other) noexcept
    : archive_(std::exchange(other.archive_, std::nullopt)),
      temp_(std::exchange(other.temp_, {})),
      target_(std::move(other.target_)) {}

PackageWriter::~PackageWriter() { discard_package(*this); }

Result<PackageWriter> create_package(const fs::path& target) {
  // A bare name such as "film.zip" has no parent and is refused, since the temporary file must be
  // created in the target's own folder.
  if (!target.has_parent_path()) {
    return Unexpected(error_new(ErrorCode::FileWriteFailed).with_string("file", utf8_lossy(target.native())));
  }
  const fs::path folder = target.parent_path();
  auto temp = create_temp_file(folder, "dubdesk");
  if (!temp) {
    return Unexpected(error_new(ErrorCode::FolderUnwritable)
                          .with_string("folder", utf8_lossy(folder.native()))
                          .with_detail(temp.error()));
  }
  // The path is kept apart from the file handed to the ZIP writer, as both the cleanup below and
  // the finished object need it.
  fs::path temp_path = temp->path;
  auto archive = ZipWriter::create(std::move(temp->file));
  // No PackageWriter exists yet, so no destructor would remove the temporary file; it has to be
  // unlinked here.
  if (!archive) {
    ::unlink(temp_path.c_str());
    return Unexpected(write_failed(file_name_text(target), archive.error().text));
  }
  return PackageWriter(std::move(*archive), std::move(temp_path), target);
}

Status add_bytes_member(PackageWriter& writer, std::string_view name, std::string bytes) {
  if (auto open = check_open(writer.archive_); !open) return open;
  auto added = writer.archive_->add_bytes(name, std::move(bytes));
  if (!added) return Unexpected(write_failed(std::string(name), added.error().text));
  return {};
}

Status add_manifest_member(PackageWriter& writer, const Manifest& manifest) {
  auto text = manifest_to_json(manifest);
  if (!text) return Unexpected(std::move(text).error());
  return add_bytes_member(writer, "exchange.json", std::move(*text));
}

Status add_json_member(PackageWriter& writer, std::string_view name, const Json& value) {
  auto text = json_text(value, JsonLayout::Pretty);
  if (!text) return Unexpected(error_from_json(text.error()));
  return add_bytes_member(writer, name, std::move(*text));
}

Status add_file_member(PackageWriter& writer, std::string_view name, const fs::path& source,
                       ZipMemberHook on_open) {
  if (auto open = check_open(writer.archive_); !open) return open;
  auto opened = open_regular_file(source);
  if (!opened) return Unexpected(std::move(opened).error());
  // Opening can succeed and still yield no file; that case is reported with the system's text for
  // a missing file.
  if (!*opened) return Unexpected(unreadable(source, std::make_error_code(std::errc::no_such_file_or_directory).message()));
  struct stat status {};
  // Device, inode and size are read from the open descriptor, not from the path, so they describe
  // one and the same file even if the path is replaced meanwhile. They go to the archive along
  // with the path.
  if (::fstat((*opened)->get(), &status) != 0) {
    return Unexpected(unreadable(source, std::error_code(errno, std::generic_category()).message()));
  }
  auto added = writer.archive_->add_file(name, source, status.st_dev, status.st_ino,
                                         static_cast<std::uint64_t>(status.st_size), std::move(on_open));
  if (!added) return Unexpected(write_failed(std::string(name), added.error().text));
  return {};
}

Status finish_package(PackageWriter& writer) {
  if (auto open = check_open(writer.archive_); !open) return open;
  const std::string target_name = file_name_text(writer.target_);
  {
    // Moving the archive out and resetting the member first makes the writer finished on every
    // return below. The inner scope also destroys the archive before the file is renamed.
    ZipWriter archive = std::move(*writer.archive_);
    writer.archive_.reset();
    if (auto closed = archive.close(); !closed) {
      // A source's fault is preferred to the general close error: a failed read names the member,
      // other source faults name the source file.
      if (const auto& fault = archive.source_fault()) {
        return Unexpected(fault->reading ? write_failed(fault->member, fault->detail)
                                         : unreadable(fault->path, fault->detail));
      }
      return Unexpected(write_failed(target_name, closed.error().text));
    }
  }
  // After a failed commit temp_ is still set, so the destructor removes the temporary file.
  if (auto committed = commit_file(writer.temp_, writer.target_, Commit::Replace); !committed) {
    return Unexpected(write_failed(target_name, committed.error().message()));
  }
  // The file now lives at the target; forgetting the old name keeps the destructor from unlinking
  // anything there.
  writer.temp_.clear();
  return {};
}

void discard_package(PackageWriter& writer) {
  // The archive is dropped before its file is unlinked. Clearing the path afterwards makes a
  // second call, such as the destructor's after an explicit discard, do nothing.
  writer.archive_.reset();
  if (!writer.temp_.empty()) ::unlink(writer.temp_.c_str());
  writer.temp_.clear();
}

}  // namespace dubdesk
