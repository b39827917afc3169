/*
 * Builds a short text from a file's size and modification time.
 */
#include "core/file_stamp.hpp"

#include <sys/stat.h>

#include <cstdint>

namespace dubdesk {

std::string file_stamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "-";
  const std::int64_t seconds = info.st_mtim.tv_sec;
  // Negative seconds are caught before the cast, which would wrap them to a huge number; 2 s and 5
  // ns give 2000000005.
  const std::uint64_t nanos = seconds < 0 ? 0
                                          : static_cast<std::uint64_t>(seconds) * 1000000000U +
                                                static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  return std::to_string(info.st_size) + ":" + std::to_string(nanos);
}

}  // namespace dubdesk
