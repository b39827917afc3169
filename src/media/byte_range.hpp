#pragma once
// The one byte range a media request may ask for.
#include <cstdint>
#include <optional>
#include <string_view>

namespace dubdesk {

struct ByteRange {
  std::uint64_t first = 0;  // both inclusive
  std::uint64_t last = 0;

  bool operator==(const ByteRange&) const = default;
};

// The range of a Range header value "bytes=F-L", "bytes=F-" or "bytes=-N" over a file of
// `size` bytes, with the end clamped to the file; none for several ranges, another unit,
// a malformed number, an empty file or a range that starts at or past the end. The value
// is ASCII (the caller treats any other byte as no range at all).
std::optional<ByteRange> parse_range(std::string_view value, std::uint64_t size);

}  // namespace dubdesk
