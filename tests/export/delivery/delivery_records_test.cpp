// The delivery options as the page sends them, and the film's origin in samples.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "export/delivery/delivery_records.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

// Two table-driven tests feed fixed inputs to the reader of the package options and to the
// conversion of a film's origin, and compare the results with hand-written ones. In the options
// table a case without a value must be refused with a message that contains the given fragment. An
// absent or null template stays unset, which is not the same as an empty one.
TEST(DeliveryRecords, PackageOptionsReadEveryKeyAndRefuseTheRest) {
  struct Case {
    std::string json;
    std::optional<PackageOptions> read;  // none: refused
    std::string reason_has;
  };
  const std::vector<Case> cases = {
      {"{}", PackageOptions{}, ""},
      {R"({"template":null,"changed":false})", PackageOptions{}, ""},
      {R"({"template":"","raw":true})", PackageOptions{std::string(), false, true, false, false}, ""},
      {R"({"template":"{line}","changed":true,"raw":false,"lines":true,"trim":true})",
       PackageOptions{std::string("{line}"), true, false, true, true}, ""},
      {R"({"changed":1})", std::nullopt, "field `changed`"},
      {R"({"trim":"yes"})", std::nullopt, "field `trim`"},
      {R"({"template":7})", std::nullopt, "field `template`"},
      {R"({"extra":true})", std::nullopt, "unknown field `extra`"},
      {R"([])", std::nullopt, "expected an object"},
      {"null", std::nullopt, "expected an object"},
  };
  for (const auto& c : cases) {
    const auto read = ArgDecoder<PackageOptions>::decode(parse(c.json));
    if (c.read) {
      // The streamed text is evaluated only when the assertion fails, so error() is asked for only
      // on a refused read.
      ASSERT_TRUE(read.has_value()) << c.json << ": " << read.error();
      EXPECT_EQ(*read, *c.read) << c.json;
    } else {
      ASSERT_FALSE(read.has_value()) << c.json;
      EXPECT_NE(read.error().find(c.reason_has), std::string::npos) << c.json << ": " << read.error();
    }
  }
}

// The offset is origin * den * 48000 / num with the fraction dropped: 30 frames at 30000/1001 give
// 30 * 1001 * 48000 / 30000 = 48048.
TEST(DeliveryRecords, OriginOffsetIsTheOriginFrameInSamplesTruncated) {
  struct Case {
    Timecode timecode;
    std::int64_t samples;
  };
  // The last case works out to 2^40 * 1000000 * 48000, about 5.3e22, while a signed 64-bit value
  // ends near 9.2e18.
  const std::vector<Case> cases = {
      {{{25, 1}, 25, false}, 48000},
      {{{30000, 1001}, 30, true}, 48048},
      {{{24000, 1001}, 1, false}, 2002},  // 2002.0 exactly
      {{{30000, 1001}, 1, true}, 1601},   // 1601.6 truncated
      {{{24, 1}, 0, false}, 0},
      {{{24, 1}, 86400, false}, 172800000},
      // The product passes 2^64 before the division and still divides exactly.
      {{{4000000000u, 4000000000u}, std::int64_t{1} << 40, false}, (std::int64_t{1} << 40) * 48000},
      // A result beyond the signed range saturates.
      {{{1, 1000000}, std::int64_t{1} << 40, false}, std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(origin_offset_samples(c.timecode), c.samples)
        << c.timecode.rate.num << "/" << c.timecode.rate.den << " @" << c.timecode.origin;
  }
}

}  // namespace
}  // namespace dubdesk
