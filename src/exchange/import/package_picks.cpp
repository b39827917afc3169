#include "exchange/import/import_steps.hpp"

#include <algorithm>
#include <utility>

#include "core/files.hpp"
#include "exchange/import/imported_meta.hpp"
#include "exchange/import/staging_pool.hpp"
#include "library/project_record.hpp"
#include "package/package_reader.hpp"
#include "takes/store_take.hpp"

namespace dubdesk {
namespace {

constexpr std::uint64_t kRoomToneCap = 67108864;

// The package opened is the file the inspection saw: same file, size and modification.
bool inspected_file(const PackageSource& source, const struct stat& file) {
  return source.device == file.st_dev && source.inode == file.st_ino &&
         source.size == static_cast<std::uint64_t>(file.st_size) &&
         source.modified.tv_sec == file.st_mtim.tv_sec && source.modified.tv_nsec == file.st_mtim.tv_nsec;
}

// Every pick names a take, and the takes disk holds what their members declare: a small
// package may declare thousands of 128 MiB takes.
Status check_package_picks(const ImportWork& work, const OpenedPackage& package) {
  std::uint64_t declared = 0;
  for (const Pick& pick : work.options.picks) {
    if (pick.item >= package.manifest.takes.size()) return Unexpected(error_invalid("no such take"));
    auto size = member_size(package, "takes/" + package.manifest.takes[pick.item].file);
    if (!size) return Unexpected(std::move(size).error());
    const std::uint64_t counted = std::min<std::uint64_t>(size->value_or(0), kLargestTakeWav + 1);
    declared += counted;  // 4000 picks of at most 128 MiB + 1: no overflow
  }
  auto room = disk_has_room(work.takes, declared);
  if (!room) return Unexpected(error_new(ErrorCode::TakeNotSaved).with_detail(room.error().message()));
  if (!*room) return Unexpected(error_new(ErrorCode::TakeNotSaved).with_detail("not enough free space"));
  return {};
}

}  // namespace

Result<StagedImport> stage_package_picks(const ImportWork& work, const PackageSource& source) {
  auto package = open_package(source.path);
  if (!package) return Unexpected(std::move(package).error());
  if (!inspected_file(source, package->file)) return Unexpected(error_new(ErrorCode::ExchangeStale));
  const Manifest& manifest = package->manifest;
  if (manifest.kind == PackageKind::Roles) return Unexpected(error_new(ErrorCode::ExchangeRolesPackage));
  auto record = read_project(work.project / "project.json");
  if (!record) return Unexpected(std::move(record).error());
  if (!*record) return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", "project.json"));
  const bool same = (*record)->uid && *(*record)->uid == manifest.source.uid;
  if (!same && !work.options.force) {
    return Unexpected(error_new(ErrorCode::ExchangeOtherProject).with_string("title", manifest.source.title));
  }
  if (auto checked = check_package_picks(work, *package); !checked) return Unexpected(std::move(checked).error());

  // The archive is read on this thread, in the order of the picks; each take is staged
  // beside the reading of the next ones. The first failure in that order ends the call.
  std::optional<AppError> unread;
  StagingPool pool(staging_workers());
  for (const Pick& pick : work.options.picks) {
    if (pool.failed()) break;
    const ManifestTake& take = manifest.takes[pick.item];
    auto bytes = read_member(*package, "takes/" + take.file, kLargestTakeWav).and_then([&](auto member) {
      return take_member_bytes(std::move(member), take);
    });
    if (!bytes) {
      unread = std::move(bytes).error();
      break;
    }
    const std::size_t size = bytes->size();
    pool.add([&work, &pick, &take, &manifest, same, audio = std::move(*bytes)]() mutable {
      return stage_take(work.takes, pick.line,
                        imported_take_meta(take.meta, same, manifest.author, work.batch, work.revision),
                        std::move(audio), take.chosen);
    }, size);
  }
  StagedImport out;
  for (auto& staged : pool.finish()) {
    if (!staged) return Unexpected(std::move(staged).error());
    out.takes.push_back(std::move(*staged));
  }
  if (unread) return Unexpected(std::move(*unread));
  if (manifest.room_tone && work.options.room_tone) {
    auto tone = read_member(*package, "room-tone.wav", kRoomToneCap);
    if (!tone) return Unexpected(std::move(tone).error());
    if (*tone) {
      out.room_tone = std::move(**tone);
      out.roles = manifest.roles;
    }
  }
  out.author = manifest.author;
  return out;
}

}  // namespace dubdesk
