#pragma once
// The inspected exchange sources, kept under numeric tokens for the import: at most four,
// the oldest pushed out first. Tokens come from a counter that starts at 0, so the first
// is 1 and none repeats while the program runs.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/guarded.hpp"

namespace dubdesk {

inline constexpr std::size_t kMaxExchanges = 4;

// A takes package, with what identified the file when it was inspected: a package
// replaced at that path since is not the one whose items were shown.
struct PackageSource {
  std::filesystem::path path;
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t size = 0;
  timespec modified{};
};

// A folder of WAV files; item i is names[i], the name's bytes as listed (which may not be
// UTF-8: the answer shows them as lossy text, the import opens them by these).
struct FolderSource {
  std::filesystem::path path;
  std::vector<std::string> names;
};

struct ExchangeEntry {
  std::string project;  // the id the inspection was made for
  std::variant<PackageSource, FolderSource> source;
};

// The managed state of the inspected exchange sources.
struct Exchanges {
  std::atomic<std::uint64_t> next{0};
  Guarded<std::map<std::uint64_t, std::shared_ptr<const ExchangeEntry>>> entries;
};

}  // namespace dubdesk
