#pragma once
// Test file content in which every byte tells its position, so a misplaced stretch shows.
#include <cstdint>
#include <string>

namespace dubdesk::testing {

inline char pattern_byte(std::uint64_t i) { return static_cast<char>((i * 131 + i / 977) & 0xff); }

// The bytes at positions first to last, both included.
inline std::string pattern(std::uint64_t first, std::uint64_t last) {
  std::string bytes;
  bytes.reserve(last - first + 1);
  for (std::uint64_t i = first; i <= last; ++i) bytes += pattern_byte(i);
  return bytes;
}

}  // namespace dubdesk::testing
