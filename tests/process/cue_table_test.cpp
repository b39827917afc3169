// The cue table's records and their number rules.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/digest.hpp"
#include "process/cue_table.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

// Builds one filled-in cue whose fractional values make the rounding rules visible. The tests copy
// it, change a few fields, turn it into JSON with cue_record and often compare compact text, where
// key order and number format count too. The later tests cover saturating conversion to integers
// and the table that wraps a recipe, its hash and the cues.
CueQuantities a_cue() {
  CueQuantities cue;
  cue.line = "L1";
  cue.take = "L1-t3.wav";
  cue.fps = 24;
  cue.at = 10.5;
  cue.head = 0.92;
  cue.length = 2.001;
  cue.lufs = -18.0;
  cue.voice_start = 254.4;
  cue.voice_end = 300.5;
  cue.window_start = 12.7;
  cue.window_end = 30.2;
  cue.picture = true;
  cue.inputs = std::string(40, 'a');
  cue.fx_hash = std::string(40, 'b');
  return cue;
}

TEST(CueTable, RecordKeysAndNumbers) {
  // Positions are seconds times 24 fps or times 48000: 10.5 s gives frame 252 and sample 504000,
  // and a head of 0.92 s trims 44160 samples. The length rounds up (2.001 * 24 = 48.024 becomes
  // 49), the voice rounds to the nearest frame and the window drops its fraction.
  EXPECT_EQ(compact(cue_record(a_cue())),
            R"({"line":"L1","take":"L1-t3.wav","file":"L1.wav","startFrame":252,)"
            R"("startSample":504000,"rate":48000,"trim":44160,"frames":49,"lufs":-18.0,)"
            R"("voice":[254,301],"window":[12,30],"picture":true,"inputs":")" +
                std::string(40, 'a') + R"(","fxHash":")" + std::string(40, 'b') + R"("})");

  CueQuantities cue = a_cue();
  cue.at = -0.5;
  cue.lufs.reset();
  cue.role = "R1";
  cue.fit = 1.0523;
  cue.overrun = {{"deadline", 3, 1200}, {"early", 4, std::nullopt}};
  const Json record = cue_record(cue);
  EXPECT_EQ(record["startSample"], -24000);
  EXPECT_EQ(record["startFrame"], -12);
  EXPECT_TRUE(record["lufs"].is_null());
  EXPECT_EQ(compact(record).substr(compact(record).find(R"("role")")),
            R"("role":"R1","fit":1.0523,"overrun":[{"kind":"deadline","frames":3.0,"at":1200.0},)"
            R"({"kind":"early","frames":4.0}]})");
  // JSON has no infinity, so this loudness is written as null, like an absent one.
  cue.lufs = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(cue_record(cue)["lufs"].is_null());
}

TEST(CueTable, IntegersSaturate) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    double value;
    std::int64_t integer;
  };
  // 9223372036854775808.0 is 2^63, one above the largest int64, where a plain cast would be
  // undefined.
  const Case cases[] = {{1e300, kMax}, {9223372036854775808.0, kMax}, {-1e300, kMin},
                        {std::numeric_limits<double>::quiet_NaN(), 0},
                        {std::numeric_limits<double>::infinity(), kMax},
                        {-2.5, -2}, {12.9, 12}};
  for (const auto& c : cases) EXPECT_EQ(saturating_integer(c.value), c.integer) << c.value;
  CueQuantities cue = a_cue();
  cue.at = 1e300;
  cue.voice_end = -std::numeric_limits<double>::infinity();
  const Json record = cue_record(cue);
  EXPECT_EQ(record["startSample"], kMax);
  EXPECT_EQ(record["voice"][1], kMin);
  // Halves round away from zero.
  cue = a_cue();
  // Rounding comes before the integer conversion, which alone would turn -2.5 into -2.
  cue.voice_start = -2.5;
  cue.voice_end = 2.5;
  EXPECT_EQ(compact(cue_record(cue)["voice"]), "[-3,3]");
}

TEST(CueTable, TableWithoutCues) {
  const Recipe recipe = migrate_recipe(nullptr);
  EXPECT_EQ(recipe_hash(recipe), sha1_hex(recipe_key(recipe)));
  const Json table = cue_table(recipe, "2026-12-16T04:00:00Z", Json::array(), std::nullopt);
  EXPECT_EQ(compact(table), R"({"format":2,"fx":)" + recipe_key(recipe) + R"(,"fxHash":")" +
                                recipe_hash(recipe) +
                                R"(","created":"2026-12-16T04:00:00Z","target":-18,"cues":[]})");
  const Json with_roles =
      cue_table(recipe, "t", Json::array(), Json{{"R1", recipe_to_json(recipe)}});
  // Sorted keys would put "target" last, so this also needs Json to keep insertion order.
  EXPECT_EQ(with_roles.rbegin().key(), "roleFx");
}

}  // namespace
}  // namespace dubdesk
