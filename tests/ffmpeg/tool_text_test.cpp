// The readings of the tool's error output: the tail and the detail that failures carry and
// the loudness of an EBU R 128 summary.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ffmpeg/lufs_summary.hpp"
#include "ffmpeg/number_text.hpp"
#include "ffmpeg/tool_errors.hpp"

namespace dubdesk {
namespace {

TEST(StderrTail, KeepsTheLastNonBlankLinesUnchanged) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string tail;
  };
  // Blank lines are dropped before counting, so n limits the lines that are kept. Line ends go,
  // including the carriage return, but blanks inside a kept line stay: "  b  " comes out whole.
  // With eight lines and n = 6, the first two fall away.
  const std::vector<Case> cases = {
      {"a\r\n\r\n  b  \n", 6, "a \u00B7   b  "},
      {"1\n2\n3\n4\n5\n6\n7\n8\n", 6, "3 \u00B7 4 \u00B7 5 \u00B7 6 \u00B7 7 \u00B7 8"},
      {"1\n2\n3\n4\n", 3, "2 \u00B7 3 \u00B7 4"},
      {"\n  \n\t\r\n", 6, ""},
      {"", 6, ""},
      {"only", 0, ""},
      {"no final line feed\nlast", 6, "no final line feed \u00B7 last"},
      {"\u00A0\u2003\nkept \u00A0\n", 6, "kept \u00A0"},  // Unicode blanks are blank too
  };
  for (const Case& c : cases) EXPECT_EQ(stderr_tail(c.text, c.n), c.tail) << c.text;
}

TEST(FailureDetail, LeadsWithTheSystemErrorThatTheTailMisses) {
  struct Case {
    std::string name;
    std::string text;
    std::size_t n;
    std::string detail;
  };
  const std::string full = "out.mp4: No space left on device";
  // A cause that the tail misses is put in front of it and does not use up one of the n lines: for
  // n = 2 the third case gives the cause, then c and d. With n = 0 the cause stands alone. If the
  // tail already holds a system error, an earlier one is not added. A line counts as such an error
  // only when the message ends it and follows a colon.
  const std::vector<Case> cases = {
      {"no system error: the tail", "1\n2\n3\n4\n", 3, "2 \u00B7 3 \u00B7 4"},
      {"the tail holds one", "a\n" + full + "\nb\n", 2, full + " \u00B7 b"},
      {"pushed out of the tail", "a\n" + full + "\nb\nc\nd\n", 2, full + " \u00B7 c \u00B7 d"},
      {"the first of several leads",
       "x: Permission denied\n" + full + "\nb\nc\n", 2, "x: Permission denied \u00B7 b \u00B7 c"},
      {"the tail's own one is enough", "x: Permission denied\nb\n" + full + "\n", 2,
       "b \u00B7 " + full},
      {"only at the line's end, after a colon",
       "No space left on device here\nNo space left on device\nb\n", 1, "b"},
      {"a tail of none", full + "\n", 0, full},
      {"blank", "\n \n", 6, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_detail(c.text, c.n), c.detail) << c.name;
  EXPECT_EQ(error_ffmpeg_failed("3 \u00B7 4"),
            error_new(ErrorCode::FfmpegFailed).with_detail("3 \u00B7 4"));
}

TEST(LufsSummary, ReadsTheLastSummaryLine) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<double> lufs;
  };
  // The threshold is in LUFS as well and the range has a similar label, so a reader that looked
  // only for the unit or for any number would pick up the wrong line.
  const std::string summary =
      "[Parsed_ebur128_0 @ 0x1] Summary:\n\n  Integrated loudness:\n    I:         -23.0 LUFS\n"
      "    Threshold: -33.0 LUFS\n\n  Loudness range:\n    LRA:         0.0 LU\n";
  // -70 LUFS is the floor of the meter's absolute gate, so it means that nothing was measured,
  // while -69.9 is a real value. A later line with a readable number replaces the earlier result
  // even when that number is invalid, whereas one without a readable number is skipped and leaves
  // -20.0 standing. The I: label has to open its line.
  const std::vector<Case> cases = {
      {"a summary", summary, -23.0},
      {"silence", "    I: -70.0 LUFS\n", std::nullopt},
      {"minus infinity", "    I: -inf LUFS\n", std::nullopt},
      {"just above silence", "    I: -69.9 LUFS\n", -69.9},
      {"not a number", "    I: nan LUFS\n", std::nullopt},
      {"the later summary wins", "I: -20.0 LUFS\nI: -16.5 LUFS\n", -16.5},
      {"an invalid later summary wins", "I: -20.0 LUFS\nI: -70.0 LUFS\n", std::nullopt},
      {"an unreadable later line is passed over", "I: -20.0 LUFS\nI: x LUFS\n", -20.0},
      {"a carriage return ends a line", "I: -21.0 LUFS\rprogress\r", -21.0},
      {"not a summary line", "t: 1.0 M: -20.0 S: -20.0 I: -19.0 LUFS\n", std::nullopt},
      {"the wrong unit", "I: -23.0 LU\n", std::nullopt},
      {"no blank needed", "I:-18LUFS", -18.0},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_lufs_summary(c.text), c.lufs) << c.name;
}

TEST(NumberText, ReadsWholeNumbersOnly) {
  struct Case {
    std::string text;
    std::optional<double> value;
  };
  // The whole text must be a number, so blanks around it, a hexadecimal prefix or an unfinished
  // exponent give nothing. Values beyond the range of a double are still numbers: 1e400 becomes
  // infinity and 1e-400 becomes zero, so callers that need a finite value must check for it.
  const std::vector<Case> cases = {
      {"25", 25.0}, {"-5", -5.0}, {"+2.5", 2.5}, {"1e3", 1000.0}, {".5", 0.5}, {"5.", 5.0},
      {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL}, {"1e-400", 0.0}, {"inf", HUGE_VAL},
      {"", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"N/A", std::nullopt},
      {"0x10", std::nullopt}, {"+-1", std::nullopt}, {"1e", std::nullopt}, {"nan(1)", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_float(c.text), c.value) << c.text;
  // NaN never equals itself, so it is tested apart from the table; the fallback of 0.0 makes a
  // refused text fail here.
  EXPECT_TRUE(std::isnan(read_float("NaN").value_or(0.0)));

  struct Whole {
    std::string text;
    std::optional<std::uint32_t> value;
  };
  // 4294967295 is the largest 32-bit value; one more must be refused, not wrapped round to 0.
  const std::vector<Whole> wholes = {
      {"48000", 48000u}, {"+7", 7u}, {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
      {"-1", std::nullopt}, {"1.0", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
  };
  for (const Whole& c : wholes) EXPECT_EQ(read_u32(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace dubdesk
