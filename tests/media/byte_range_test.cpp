/*
 * Runs parse_range over a table of Range header values, each with a file size and the inclusive
 * byte range expected, or no range where the value is malformed or cannot be met.
 */
#include "media/byte_range.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace dubdesk {
namespace {

TEST(ParseRange, OneRangeClampedToTheFileOrNone) {
  struct Case {
    std::string_view value;
    std::uint64_t size;
    std::optional<ByteRange> expected;
  };
  const std::optional<ByteRange> none;
  // Both ends are inclusive, so the last byte of a 1000-byte file is 999 and the suffix -500
  // starts at 1000 - 500 = 500. The end 18446744073709551615 is the largest 64-bit number and is
  // clamped to 999; one more no longer fits and gives no range.
  const std::vector<Case> cases = {
      {"bytes=0-", 1000, ByteRange{0, 999}},
      {"bytes=0-0", 1000, ByteRange{0, 0}},
      {"bytes=-500", 1000, ByteRange{500, 999}},
      {"bytes=-5000", 1000, ByteRange{0, 999}},
      {"bytes=500-99999", 1000, ByteRange{500, 999}},
      {"bytes=999-", 1000, ByteRange{999, 999}},
      {"  bytes= 10 - 20 \t", 1000, ByteRange{10, 20}},
      {"bytes=+10-+20", 1000, ByteRange{10, 20}},
      {"bytes=0-18446744073709551615", 1000, ByteRange{0, 999}},
      {"bytes=1000-", 1000, none},
      {"bytes=-0", 1000, none},
      {"bytes=0-1,5-9", 1000, none},
      {"bytes=9-3", 1000, none},
      {"bytes=x-", 1000, none},
      {"Bytes=0-", 1000, none},
      {"bytes =0-", 1000, none},
      {"items=0-", 1000, none},
      {"bytes=-", 1000, none},
      {"bytes=5", 1000, none},
      {"bytes=+-5", 1000, none},
      {"bytes=++5-", 1000, none},
      {"bytes=-5-", 1000, none},
      {"bytes=0x10-", 1000, none},
      {"bytes=18446744073709551616-", 1000, none},
      {"bytes=0-", 0, none},
      {"bytes=-5", 0, none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_range(c.value, c.size), c.expected) << c.value << " of " << c.size;
  }
}

}  // namespace
}  // namespace dubdesk
