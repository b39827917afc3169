// Reading the diarization worker's answer.
#include "auto/diarize/diarize_answer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dubdesk {
namespace {

// One input with its outcome: an empty detail means success and compares the segments, any other
// means failure and leaves the segments unread.
struct AnswerCase {
  std::string text;
  std::vector<DiarizeSegment> segments;  // when detail is empty
  std::string detail;                    // the "auto.diarize" detail expected
};

// The first line has to be ok or start with err, or the worker counts as crashed. After ok, each
// line holds two times and a speaker, parted by single blanks; a blank line or a fourth field
// spoils the whole answer. The speaker may reach 18446744073709551615, the largest 64-bit value,
// and one more is refused.
TEST(DiarizeAnswer, ReadsEveryFormOfTheAnswer) {
  const std::vector<AnswerCase> cases = {
      {"ok\n", {}, ""},
      {"ok", {}, ""},
      {"ok\n1.5 2.25 0\n", {{1.5, 2.25, 0}}, ""},
      {"ok\r\n1.5 2.25 0\r\n3 4.125 +7\n", {{1.5, 2.25, 0}, {3, 4.125, 7}}, ""},
      {"ok\n0.30000001192092896 1 18446744073709551615", {{0.30000001192092896, 1, 18446744073709551615u}}, ""},
      {"", {}, "the child crashed"},
      {"\n", {}, "the child crashed"},
      {"okay\n", {}, "the child crashed"},
      {"Segmentation fault\nok\n", {}, "the child crashed"},
      {"err diarization failed\n", {}, "diarization failed"},
      {"ok\n1.5  2.25 0\n", {}, "unreadable answer"},
      {"ok\n1.5 2.25 0\n\n", {}, "unreadable answer"},
      {"ok\n1.5 2.25 -1\n", {}, "unreadable answer"},
      {"ok\n1.5 2.25\n", {}, "unreadable answer"},
      {"ok\n1.5 2.25 0 1\n", {}, "unreadable answer"},
      {"ok\n1.5 2.25 0 \n", {}, "unreadable answer"},
      {"ok\nx 2.25 0\n", {}, "unreadable answer"},
      {"ok\n1.5 2.25 0x1\n", {}, "unreadable answer"},
      {"ok\n1.5 2.25 18446744073709551616\n", {}, "unreadable answer"},
      {"ok\n1.5 2.25 0\n2 3 1.0\n", {}, "unreadable answer"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto answer = parse_diarize_answer(c.text);
    if (c.detail.empty()) {
      ASSERT_TRUE(answer) << error_text(answer.error());
      // Exact equality of doubles holds because text and literal give the same digits,
      // 0.30000001192092896 included.
      EXPECT_EQ(*answer, c.segments);
      continue;
    }
    ASSERT_FALSE(answer);
    // Each failure carries the same code, so only the detail tells them apart.
    EXPECT_EQ(answer.error().code, ErrorCode::AutoDiarize);
    EXPECT_EQ(answer.error().params.at("detail").get<std::string>(), c.detail);
  }
}

}  // namespace
}  // namespace dubdesk
