/*
 * Checks the conversion of clock times to fixed-width UTC text and the shortening of that text,
 * using known instants for the calendar and the running clock for the current time.
 */
#include "core/time_stamp.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

namespace dubdesk {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

TEST(TimeStamp, WholeUtcSecondsFromAnyTimePoint) {
  struct Case {
    system_clock::time_point time;
    const char* text;
  };
  // Fractions are cut, not rounded (999 ms past :56 stays :56), and times before 1970 become the
  // epoch. 2000 has a 29 February but 2100 has none, so one second after 2100-02-28T23:59:59Z is 1
  // March.
  const system_clock::time_point epoch{};
  const Case cases[] = {
      {epoch, "1970-01-01T00:00:00Z"},
      {epoch + milliseconds(900), "1970-01-01T00:00:00Z"},
      {epoch - seconds(1), "1970-01-01T00:00:00Z"},
      {epoch - seconds(86400LL * 365 * 30), "1970-01-01T00:00:00Z"},
      {epoch + seconds(1709210096) + milliseconds(999), "2024-02-29T12:34:56Z"},
      {epoch + seconds(1741338302), "2025-03-07T09:05:02Z"},
      {epoch + seconds(946684799), "1999-12-31T23:59:59Z"},
      {epoch + seconds(951782400), "2000-02-29T00:00:00Z"},
      {epoch + seconds(951868800), "2000-03-01T00:00:00Z"},
      {epoch + seconds(4107542399), "2100-02-28T23:59:59Z"},
      {epoch + seconds(4107542400), "2100-03-01T00:00:00Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(utc_timestamp_at(c.time), c.text);
}

TEST(TimeStamp, NowHasTheStampShape) {
  // Fixed-width fields with the largest unit first make text order equal time order. All three
  // stamps may fall in the same second, so the comparisons allow equality.
  const std::string before = utc_timestamp_at(system_clock::now());
  const std::string now = utc_timestamp();
  const std::string after = utc_timestamp_at(system_clock::now());
  EXPECT_TRUE(std::regex_match(
      now, std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z")))
      << now;
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

TEST(TimeStamp, CompactStampDropsColonsAndHyphens) {
  // Text without either mark passes through unchanged, so shortening twice is harmless.
  EXPECT_EQ(compact_stamp("2025-03-07T09:05:02Z"), "20250307T090502Z");
  EXPECT_EQ(compact_stamp("20250307T090502Z"), "20250307T090502Z");
  EXPECT_EQ(compact_stamp("a-b:c"), "abc");
  EXPECT_EQ(compact_stamp("--::"), "");
}

}  // namespace
}  // namespace dubdesk
