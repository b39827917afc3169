/*
 * Gives a project a lasting identity by reading the uid from its project.json or making and
 * storing one. project_uid does this under the project's lock, and new_uid supplies the digits by
 * hashing values that differ between calls, processes and moments.
 */
#include "exchange/project_uid.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "core/digest.hpp"
#include "core/utf8.hpp"
#include "library/project_record.hpp"
#include "project/project_lock.hpp"

namespace dubdesk {
namespace {

// Keeps two calls apart that fall on the same clock reading with the same seed.
std::atomic<std::uint64_t> uid_calls{0};

bool is_uid(const std::string& text) {
  return text.size() >= 16 && text.size() <= 40 &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string new_uid(std::string_view seed, std::size_t length) {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 counts as 0.
  const auto nanos = std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
  const std::string text = std::to_string(nanos) + "|" + std::to_string(::getpid()) + "|" +
                           std::string(seed) + "|" + std::to_string(uid_calls.fetch_add(1));
  // A SHA-1 has 40 hex digits, so a greater length gives all 40.
  return sha1_hex(text).substr(0, std::min<std::size_t>(length, 40));
}

Result<std::string> project_uid(const std::filesystem::path& folder) {
  // Made once for every process: a read, a new uid and a write under the project's lock.
  auto held = lock_project(folder);
  if (!held) return Unexpected(std::move(held).error());
  const auto file = folder / "project.json";
  auto project = read_project(file);
  if (!project) return Unexpected(std::move(project).error());
  if (!*project) {
    return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", "project.json"));
  }
  // A stored uid of the wrong form, such as one with capitals, is replaced like a missing one.
  if ((*project)->uid && is_uid(*(*project)->uid)) return *(*project)->uid;
  std::string uid = new_uid(utf8_lossy(folder.native()), 20);
  (*project)->uid = uid;
  // The uid is returned only once it is stored; otherwise the next call would make a different
  // one.
  if (auto written = write_project_json(file, **project); !written) {
    return Unexpected(std::move(written).error());
  }
  return uid;
}

}  // namespace dubdesk
