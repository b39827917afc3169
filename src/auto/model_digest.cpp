/*
 * Gives the SHA-256 of a model file, from the catalogue when it is known there and otherwise by
 * reading the file. Computed digests are kept in memory for the life of the process, by path and
 * with the file's stamp, so a changed file is noticed.
 */
#include "auto/model_digest.hpp"

#include <fcntl.h>

#include <map>
#include <mutex>

#include "auto/model_stream.hpp"
#include "core/digest.hpp"
#include "core/file_stamp.hpp"
#include "core/unique_fd.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

struct KnownDigest {
  std::string stamp;
  std::string sha256;
};

// Model files reach gigabytes: each version of one is read once.
std::mutex& digests_lock() {
  static std::mutex lock;
  return lock;
}
std::map<fs::path, KnownDigest>& digests() {
  static std::map<fs::path, KnownDigest> known;
  return known;
}

std::optional<std::string> digest_of(const fs::path& path) {
  UniqueFd opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!opened) return std::nullopt;
  Sha256 digest;
  if (!digest_file_into(opened.get(), digest)) return std::nullopt;
  return digest.finish_hex();
}

}  // namespace

std::optional<std::string> model_file_digest(const fs::path& folder, const ModelFile& file) {
  // Answered before the folder is looked at, so even for an absent file.
  if (digest_known(file)) return file.sha256;
  if (!model_present(folder, file)) return std::nullopt;
  const fs::path path = folder / file.name;
  // Taken before the reading, so that the second stamp below can reveal a change made meanwhile.
  const std::string stamp = file_stamp(path);
  {
    // The lock is released before the slow read. Two callers may then both read the same file,
    // which costs time but stores the same result.
    std::lock_guard held(digests_lock());
    const auto found = digests().find(path);
    if (found != digests().end() && found->second.stamp == stamp) return found->second.sha256;
  }
  auto sha256 = digest_of(path);
  // A file rewritten while it was read is read again next time.
  if (!sha256 || file_stamp(path) != stamp) return sha256;
  std::lock_guard held(digests_lock());
  digests()[path] = KnownDigest{stamp, *sha256};
  return sha256;
}

}  // namespace dubdesk
