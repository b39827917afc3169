#pragma once
// A ZIP writer of the tests' own, byte by byte, for archives no well-behaved writer makes:
// sizes that lie, ZIP64 sizes, file modes of links and folders, raw name bytes, repeated
// names, many members.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dubdesk::testing {

struct RawMember {
  std::string name;  // raw bytes
  std::string data;  // the content before compression
  bool deflate = true;
  // What the headers claim; by default the truth.
  std::optional<std::uint64_t> declared_size;
  std::optional<std::uint64_t> declared_packed;
  std::uint32_t attributes = 0x81A40000;  // external attributes: a regular file, 0644
  bool zip64 = false;                     // sizes in a ZIP64 extra field
};

// Unix modes in the external attributes.
inline constexpr std::uint32_t kLinkAttributes = 0xA1FF0000;

// The whole archive: local headers with their data, the central directory, its end.
std::string raw_zip(const std::vector<RawMember>& members);

}  // namespace dubdesk::testing
