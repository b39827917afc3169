// Reading edit decision lists into picture-change shifts.
#include "edl/edl.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dubdesk {
namespace {

const Timecode k25{{25, 1}, 90000, false};        // origin 01:00:00:00
const Timecode k2997{{30000, 1001}, 0, true};
const Timecode k2997Hour{{30000, 1001}, 107892, true};  // origin 01:00:00;00
const Timecode k30{{30, 1}, 0, false};

// One cut event on track V.
std::string cut(const char* number, const char* track, const char* source_in,
                const char* source_out, const char* record_in, const char* record_out) {
  return std::string(number) + "  AX  " + track + "  C        " + source_in + " " + source_out +
         " " + record_in + " " + record_out + "\r\n";
}

std::string without_line_end(std::string line) {
  line.resize(line.size() - 2);
  return line;
}

Json shifts_json(const Result<std::vector<EdlShift>>& read) {
  if (!read) return serialize_app_error(read.error());
  Json out = Json::array();
  for (const EdlShift& shift : *read) out.push_back(edl_shift_to_json(shift));
  return out;
}

Json shifts(std::vector<std::array<std::int64_t, 3>> rows) {
  Json out = Json::array();
  for (const auto& [from, to, shift] : rows)
    out.push_back({{"from", from}, {"to", to}, {"shift", shift}});
  return out;
}

Json error_json(const char* code, Json params = Json::object()) {
  Json out{{"code", code}};
  if (!params.empty()) out["params"] = std::move(params);
  return out;
}

TEST(ParseEdl, ReadsEventsAndRefusesBrokenOnes) {
  struct Case {
    const char* name;
    Timecode film;
    std::string text;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"video events sorted, others skipped", k25,
       "TITLE: Reel 1\r\nFCM: NON-DROP FRAME\r\n"
       "* FROM CLIP NAME: a comment line long enough to have eight fields\r\n" +
           cut("003", "V", "01:00:20:00", "01:00:22:00", "01:00:30:00", "01:00:32:00") +
           cut("001", "V", "01:00:00:00", "01:00:10:00", "01:00:00:00", "01:00:10:00") +
           "002  AX  V  D  025 01:00:10:00 01:00:12:00 01:00:11:00 01:00:13:00\r\n"
           "M2   AX       050.0                01:00:10:00\r\n" +
           cut("004", "A", "01:00:40:00", "01:00:41:00", "01:00:50:00", "01:00:51:00") +
           cut("005", "AA/V", "01:00:10:00", "01:00:11:00", "01:00:05:00", "01:00:06:00") +
           cut("006", "V", "01:00:50:00", "01:00:50:00", "01:00:00:00", "01:00:09:07") +
           "   \t\r\n",
       shifts({{0, 250, 0}, {250, 300, 25}, {250, 275, -125}, {500, 550, 250}})},
      {"audio-only list keeps its audio events", k25,
       cut("1", "A", "01:00:01:00", "01:00:02:00", "01:00:00:00", "01:00:01:00") +
           cut("2", "A2", "00:59:59:00", "01:00:00:00", "01:00:01:00", "01:00:02:00"),
       shifts({{-25, 0, 50}, {25, 50, -25}})},
      {"hours above 23, plus signs and a final line without LF", k25,
       without_line_end(cut("1", "V", "99:00:00:00", "+99:00:00:01", "99:00:00:00", "99:00:00:01")),
       shifts({{8910000 - 90000, 8910001 - 90000, 0}})},
      {"25 fps ignores a drop mark", k25,
       cut("1", "V", "01:01:00;02", "01:01:00;03", "01:01:00;02", "01:01:00;03"),
       shifts({{1502, 1503, 0}})},
      {"50 fps ignores a drop mark and drop mode", Timecode{{50, 1}, 0, true},
       cut("1", "V", "00:01:00;02", "00:01:00;03", "00:01:00:02", "00:01:00:03"),
       shifts({{3002, 3003, 0}})},
      {"29.97 drop mode counts with drops", k2997Hour,
       "FCM: DROP FRAME\n" +
           cut("1", "V", "00:01:00;02", "00:01:00;12", "00:01:00;02", "00:01:00;12"),
       shifts({{1800 - 107892, 1810 - 107892, 0}})},
      {"29.97 skipped label", k2997Hour,
       "FCM: DROP FRAME\n" +
           cut("7", "V", "00:01:00;00", "00:01:00;12", "00:01:00;00", "00:01:00;12"),
       error_json("edl.timecode", {{"event", "7"}})},
      {"29.97 drop marks win over a non-drop mode", k2997,
       "FCM: NON-DROP FRAME\n" +
           cut("1", "V", "00:01:00;02", "00:01:00.04", "00:01:00;02", "00:01:00,04") +
           cut("2", "V", "00:01:00:02", "00:01:00:04", "00:01:00:02", "00:01:00:04"),
       shifts({{1800, 1802, 0}, {1802, 1804, 0}})},
      {"30 fps follows each mode line", k30,
       cut("1", "V", "00:01:00:02", "00:01:00:03", "00:01:00:02", "00:01:00:03") +
           "FCM: DROP FRAME\n" +
           cut("2", "V", "00:02:00:02", "00:02:00:03", "00:02:00:02", "00:02:00:03") +
           "fcm: non-drop frame\n" +
           cut("3", "V", "00:03:00:02", "00:03:00:03", "00:03:00:02", "00:03:00:03") +
           "FCM: NON-DROP FRAME\n" +
           cut("4", "V", "00:04:00:02", "00:04:00:03", "00:04:00:02", "00:04:00:03") +
           "FCM: NDF\n" +
           cut("5", "V", "00:05:00:02", "00:05:00:03", "00:05:00:02", "00:05:00:03") +
           "FCM:\n" +
           cut("6", "V", "00:06:00:02", "00:06:00:03", "00:06:00:02", "00:06:00:03"),
       shifts({{1802, 1803, 0},
               {3598, 3599, 0},
               {5396, 5397, 0},
               {7202, 7203, 0},
               {8992, 8993, 0},
               {10790, 10791, 0}})},
      {"record one frame longer", k25,
       cut("1", "V", "01:00:00:00", "01:00:01:00", "01:00:00:00", "01:00:01:00") +
           cut("0042", "V", "01:00:01:00", "01:00:02:00", "01:00:01:00", "01:00:02:01"),
       error_json("edl.speed", {{"event", "0042"}})},
      {"frames at the rate", k25,
       cut("9", "V", "01:00:00:25", "01:00:01:00", "01:00:00:00", "01:00:01:00"),
       error_json("edl.timecode", {{"event", "9"}})},
      {"minutes out of range", k25,
       cut("9", "V", "01:00:00:00", "01:00:01:00", "01:60:00:00", "01:00:01:00"),
       error_json("edl.timecode", {{"event", "9"}})},
      {"three pieces", k25,
       cut("9", "V", "01:00:00:00", "01:00:01:00", "01:00:00:00", "01:00:01"),
       error_json("edl.timecode", {{"event", "9"}})},
      {"a piece with a letter", k25,
       cut("9", "V", "01:00:00:0x", "01:00:01:00", "01:00:00:00", "01:00:01:00"),
       error_json("edl.timecode", {{"event", "9"}})},
      {"an empty piece", k25,
       cut("9", "V", "01::00:00", "01:00:01:00", "01:00:00:00", "01:00:01:00"),
       error_json("edl.timecode", {{"event", "9"}})},
      {"no event lines", k25, "TITLE: nothing\nFCM: NON-DROP FRAME\n* note\n",
       error_json("edl.empty")},
      {"only empty stretches", k25,
       cut("1", "V", "01:00:01:00", "01:00:01:00", "01:00:00:00", "01:00:05:00") +
           cut("2", "V", "01:00:02:00", "01:00:01:00", "01:00:00:00", "01:00:01:00"),
       error_json("edl.empty")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shifts_json(parse_edl(c.text, c.film)), c.expected) << c.name;
}

TEST(ParseEdl, TakesAtMostTenThousandEvents) {
  std::string text;
  for (int i = 0; i < 10000; ++i) {
    text += cut(std::to_string(i + 1).c_str(), "V", "00:00:00:00", "00:00:00:01", "00:00:00:00",
                "00:00:00:01");
  }
  // Dropped events do not count against the limit.
  text += cut("0", "V", "00:00:00:01", "00:00:00:01", "00:00:00:00", "00:00:00:01");
  const auto full = parse_edl(text, k30);
  ASSERT_TRUE(full) << error_text(full.error());
  EXPECT_EQ(full->size(), 10000u);
  text += cut("10001", "V", "00:00:00:00", "00:00:00:01", "00:00:00:00", "00:00:00:01");
  EXPECT_EQ(shifts_json(parse_edl(text, k30)), error_json("edl.tooMany", {{"max", 10000}}));
}

}  // namespace
}  // namespace dubdesk
