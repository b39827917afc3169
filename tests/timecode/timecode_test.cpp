// Timecode labels: reading and writing SMPTE text, drop-frame counting and day wraps.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "timecode/timecode.hpp"
#include "timecode_print.hpp"

namespace dubdesk {
namespace {

constexpr Rate k23976{24000, 1001};
constexpr Rate k24{24, 1};
constexpr Rate k25{25, 1};
constexpr Rate k2997{30000, 1001};
constexpr Rate k30{30, 1};
constexpr Rate k50{50, 1};
constexpr Rate k5994{60000, 1001};
constexpr Rate k60{60, 1};
constexpr Rate k120{120, 1};

// Negative positions are written with U+2212, not the ASCII hyphen, so the expected texts are
// joined from this constant.
const std::string kMinus = "\u2212";

std::string rate_text(Rate rate) {
  return std::to_string(rate.num) + "/" + std::to_string(rate.den);
}

// The separator before the frames decides how a label is counted: a colon means plain counting,
// while a semicolon, dot or comma means drop-frame. At 30000/1001 the same hour is therefore
// 108000 or 107892 frames.
TEST(TimecodeText, LabelsParseToTheirFrameCounts) {
  struct Case {
    std::string text;
    Rate rate;
    std::int64_t origin;
    bool drop;
  };
  // Plain labels are seconds times the nominal rate plus frames: "1:2:3:4" is 3723 * 25 + 4 =
  // 93079. Drop-frame then takes off 2 per minute except each tenth, so ten minutes are 18000 - 18
  // = 17982. The last label of the day is 2591999 - 2 * 1296 = 2589407. At 60000/1001 the step is
  // 4, at 120000/1001 it is 8. Surrounding white space, including U+3000, and a plus sign on a
  // field are accepted.
  const std::vector<Case> cases = {
      {"10:00:00:00", k25, 900000, false},
      {" \t10:00:00:00\n", k25, 900000, false},
      {"\u300010:00:00:00\u3000", k25, 900000, false},
      {"1:2:3:4", k25, 93079, false},
      {"+1:+2:3:0004", k25, 93079, false},
      {"00:00:00:24", k25, 24, false},
      {"01:00:00:00", k2997, 108000, false},
      {"01:00:00;00", k2997, 107892, true},
      {"00:00:00;00", k2997, 0, true},
      {"00:01:00;02", k2997, 1800, true},
      {"00:01:00.02", k2997, 1800, true},
      {"00:01:00,02", k2997, 1800, true},
      {"00:10:00;00", k2997, 17982, true},
      {"00:10:00;01", k2997, 17983, true},
      {"23:59:59;29", k2997, 2589407, true},
      {"00:01:00;04", k5994, 3600, true},
      {"00:00:00:119", k120, 119, false},
      {"01:00:00;00", Rate{120000, 1001}, 431568, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " at " + rate_text(c.rate));
    auto parsed = parse_timecode(c.text, c.rate);
    // A failed parse has no value to dereference below, so the test stops here.
    ASSERT_TRUE(parsed) << error_text(parsed.error());
    EXPECT_EQ(*parsed, (Timecode{c.rate, c.origin, c.drop}));
  }
}

// Three refusals are told apart: a malformed or out-of-range label, a drop-frame label at a rate
// without drop-frame, and a label that drop-frame counting skips. The first and last quote the
// label with its outer white space removed.
TEST(TimecodeText, MalformedLabelsAreRefusedWithTheirCode) {
  const auto format = [](std::string tc) {
    return error_new(ErrorCode::TimecodeFormat).with_string("tc", std::move(tc));
  };
  const auto skipped = [](std::string tc) {
    return error_new(ErrorCode::TimecodeDropFrame).with_string("tc", std::move(tc));
  };
  // This error carries no label, only its code.
  const AppError drop_rate = error_new(ErrorCode::TimecodeDropRate);
  struct Case {
    std::string text;
    Rate rate;
    AppError error;
  };
  // The drop-rate check comes before the fields are read: "x;y" at 25/1 reports the rate, not the
  // format, and so does a semicolon at 1/1001. Digits must be ASCII. 4294967296 does not fit a
  // 32-bit field, while 4294967295 fits but is far above 59 seconds. At 30000/1001 the labels ;00
  // and ;01 do not exist in minute 1 or 9, and at 60000/1001 ;03 is skipped too.
  const std::vector<Case> cases = {
      {"10:00:00:25", k25, format("10:00:00:25")},
      {"24:00:00:00", k25, format("24:00:00:00")},
      {"00:60:00:00", k25, format("00:60:00:00")},
      {"00:00:60:00", k25, format("00:00:60:00")},
      {"1:2:3:4:5", k25, format("1:2:3:4:5")},
      {"1:2:3", k25, format("1:2:3")},
      {"10-00-00-00", k25, format("10-00-00-00")},
      {"", k25, format("")},
      {"   ", k25, format("")},
      {" 1:2:3:x ", k25, format("1:2:3:x")},
      {"1::3:4", k25, format("1::3:4")},
      {":1:2:3", k25, format(":1:2:3")},
      {"1:2:3:", k25, format("1:2:3:")},
      {"1:2:3:-4", k25, format("1:2:3:-4")},
      {"1:2:3:++4", k25, format("1:2:3:++4")},
      {"1:2:3:+", k25, format("1:2:3:+")},
      {"1:2: 3:4", k25, format("1:2: 3:4")},
      {"1:2:3:٤", k25, format("1:2:3:٤")},
      {"0:0:0:4294967296", k25, format("0:0:0:4294967296")},
      {"0:0:4294967295:0", k25, format("0:0:4294967295:0")},
      {"10:00:00;00", k25, drop_rate},
      {"x;y", k25, drop_rate},
      {"01:00:00.00", k23976, drop_rate},
      {"00:00:00,00", k30, drop_rate},
      {"00:01:00;00", k2997, skipped("00:01:00;00")},
      {"00:01:00;01", k2997, skipped("00:01:00;01")},
      {" 00:09:00;01 ", k2997, skipped("00:09:00;01")},
      {"00:01:00;03", k5994, skipped("00:01:00;03")},
      {"00:00:00;30", k2997, format("00:00:00;30")},
      // Rates without a whole frame per second (or without a denominator) have no labels.
      {"00:00:00:00", Rate{1, 3}, format("00:00:00:00")},
      {"00:00:00:00", Rate{0, 1}, format("00:00:00:00")},
      {"00:00:00:00", Rate{25, 0}, format("00:00:00:00")},
      {"00:00:00;00", Rate{1, 1001}, drop_rate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " at " + rate_text(c.rate));
    auto parsed = parse_timecode(c.text, c.rate);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.error) << error_text(parsed.error());
  }
}

// Splitting checks neither the number of fields nor their ranges, so five fields or a lone
// 4294967295 pass. Those limits are applied later, when a whole label is parsed.
TEST(TimecodeText, FieldsAndFrameNumbers) {
  EXPECT_EQ(split_timecode_fields("1:2;3.4,+5").value(),
            (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(split_timecode_fields("4294967295").value(),
            (std::vector<std::uint32_t>{4294967295u}));
  EXPECT_EQ(split_timecode_fields("1:").error(),
            error_new(ErrorCode::TimecodeFormat).with_string("tc", "1:"));

  const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::uint32_t h, m, s, f, nominal;
    bool drop;
    std::optional<std::int64_t> count;
  };
  // A skipped label has no count, hence nullopt for frames 0 and 1 of minute 1. The next second is
  // 61 * 30 - 2 = 1828. The last case multiplies the largest 32-bit values, and the product must
  // be reported as nullopt instead of overflowing.
  const std::vector<Case> cases = {
      {0, 1, 0, 0, 30, false, 1800},
      {0, 1, 0, 0, 30, true, std::nullopt},
      {0, 1, 0, 1, 30, true, std::nullopt},
      {0, 1, 0, 2, 30, true, 1800},
      {0, 1, 1, 0, 30, true, 1828},
      {0, 10, 0, 0, 30, true, 17982},
      {1, 0, 0, 0, 30, true, 107892},
      {0, 1, 0, 3, 60, true, std::nullopt},
      {0, 1, 0, 4, 60, true, 3600},
      // Beyond what a signed 64-bit count holds.
      {max, max, max, max, max, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.h << ":" << c.m << ":" << c.s << ":" << c.f << " at "
                                    << c.nominal << (c.drop ? " drop" : ""));
    EXPECT_EQ(timecode_frame_number(c.h, c.m, c.s, c.f, c.nominal, c.drop), c.count);
  }
}

// The origin is added to the position before formatting. With a zero origin a negative position
// keeps its size behind a minus sign, past 24 hours as well. With the nonzero origins used here, a
// sum below zero wraps to the end of the previous day.
TEST(TimecodeText, FramesFormatAfterTheOrigin) {
  const std::int64_t day25 = 24 * 3600 * 25;
  struct Case {
    Timecode tc;
    std::int64_t frames;
    std::string text;
  };
  // At 25/1 an origin of 90000 with -90001 sums to -1 and reads "23:59:59:24", whereas -1 from a
  // zero origin reads as minus one frame. The smallest 64-bit value is included because its
  // magnitude does not fit a signed 64-bit number. In drop-frame, 1799 is "00:00:59;29" and 1800
  // jumps to "00:01:00;02", while 17982 lands on "00:10:00;00" with nothing skipped.
  const std::vector<Case> cases = {
      {{k25, 0, false}, 0, "00:00:00:00"},
      {{k25, 0, false}, -1, kMinus + "00:00:00:01"},
      {{k2997, 0, true}, -1, kMinus + "00:00:00;01"},
      {{k25, 90000, false}, -90001, "23:59:59:24"},
      {{k25, 0, false}, day25, "00:00:00:00"},
      {{k25, 0, false}, -day25 - 1, kMinus + "24:00:00:01"},
      {{k25, 90000, false}, 3 * day25 + 25, "01:00:01:00"},
      {{k25, 0, false}, std::numeric_limits<std::int64_t>::min(),
       kMinus + "102481911520608:37:12:08"},
      {{k2997, 107892, true}, 0, "01:00:00;00"},
      {{k2997, 0, true}, 1799, "00:00:59;29"},
      {{k2997, 0, true}, 1800, "00:01:00;02"},
      {{k2997, 0, true}, 17981, "00:09:59;29"},
      {{k2997, 0, true}, 17982, "00:10:00;00"},
      {{k2997, 0, true}, 2589408, "00:00:00;00"},
      {{k2997, 5, true}, -6, "23:59:59;29"},
      {{k2997, 0, false}, 108000, "01:00:00:00"},
      {{k5994, 0, true}, 3600, "00:01:00;04"},
      {{k120, 0, false}, 119, "00:00:00:119"},
      // A rate below half a frame per second counts as one frame per second here
      // instead of dividing by a zero rate.
      {{Rate{1, 3}, 0, false}, 5, "00:00:05:00"},
      {{Rate{0, 1}, 0, false}, 86401, "00:00:01:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << rate_text(c.tc.rate) << " origin " << c.tc.origin
                                    << (c.tc.drop ? " drop" : "") << " +" << c.frames);
    EXPECT_EQ(format_timecode(c.tc, c.frames), c.text);
  }
}

// Every frame of a day formats to a label that parses back to the same frame.
TEST(TimecodeText, EveryFrameOfADayRoundTrips) {
  struct Case {
    Rate rate;
    bool drop;
    std::int64_t day;  // frames in 24 hours of labels
    std::string last;
  };
  // A day is 86400 times the nominal rate, so 24000/1001 has the same 2073600 labels as 24/1.
  // Drop-frame loses 2 labels in 1296 of the 1440 minutes: 2592000 - 2592 = 2589408. At 60000/1001
  // it loses 4, giving 5184000 - 5184 = 5178816.
  const std::vector<Case> cases = {
      {k2997, true, 2589408, "23:59:59;29"}, {k5994, true, 5178816, "23:59:59;59"},
      {k23976, false, 2073600, "23:59:59:23"}, {k24, false, 2073600, "23:59:59:23"},
      {k25, false, 2160000, "23:59:59:24"},    {k30, false, 2592000, "23:59:59:29"},
      {k50, false, 4320000, "23:59:59:49"},    {k60, false, 5184000, "23:59:59:59"},
      {k2997, false, 2592000, "23:59:59:29"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(rate_text(c.rate) + (c.drop ? " drop" : ""));
    const Timecode start{c.rate, 0, c.drop};
    for (std::int64_t frame = 0; frame < c.day; ++frame) {
      const std::string text = format_timecode(start, frame);
      auto parsed = parse_timecode(text, c.rate);
      // A plain condition in place of an assertion per frame, as the loop covers millions of
      // frames. The drop flag is checked too, because only the separator in the text carries it
      // from one call to the other.
      if (!parsed || parsed->origin != frame || parsed->drop != c.drop) {
        ADD_FAILURE() << "frame " << frame << " formats as " << text << " and reads back as "
                      << (parsed ? std::to_string(parsed->origin) : error_text(parsed.error()));
        // One mismatch usually means many more, so only the first is reported for each rate.
        break;
      }
    }
    EXPECT_EQ(format_timecode(start, c.day - 1), c.last);
    // One frame past the last label must wrap to the start of the day.
    EXPECT_EQ(format_timecode(start, c.day), format_timecode(start, 0));
  }
}

// Positions are counted at 48000 samples per second and cut down to a whole sample: 107892 * 1001
// / 30000 * 48000 is 172799827.2, so 172799827. One frame at 24000/1001 is exactly 2002. A zero
// rate gives sample 0 instead of a division by zero.
TEST(TimecodeText, OriginsAsSamplePositions) {
  struct Case {
    Timecode tc;
    std::uint64_t sample;
  };
  const std::vector<Case> cases = {
      {{k25, 900000, false}, 1728000000},
      {{k2997, 107892, true}, 172799827},
      {{k23976, 1, false}, 2002},
      {{k5994, 0, true}, 0},
      {{Rate{4294967295u, 1}, 4294967295, false}, 48000},
      {{Rate{0, 1}, 25, false}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(rate_text(c.tc.rate) + " origin " + std::to_string(c.tc.origin));
    EXPECT_EQ(origin_sample(c.tc), c.sample);
  }
}

// A default starts at frame 0 and uses drop-frame only where the rate has it: 24000/1001 is
// fractional too, but counts plainly.
TEST(TimecodeText, DefaultTimecodesFollowTheRate) {
  EXPECT_EQ(default_timecode(k2997), (Timecode{k2997, 0, true}));
  EXPECT_EQ(default_timecode(k23976), (Timecode{k23976, 0, false}));
  EXPECT_EQ(default_timecode(k25), (Timecode{k25, 0, false}));
}

}  // namespace
}  // namespace dubdesk
