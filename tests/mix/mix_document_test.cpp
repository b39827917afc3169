// The mix document as the session loads, checks, defaults and writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/json/compact_size.hpp"
#include "mix/mix_checks.hpp"
#include "mix/mix_document.hpp"
#include "session/session_fixture.hpp"

namespace dubdesk {
namespace {

using namespace session_test;

// Drives a mix through its whole life: JSON text or a value is read into a Mix, checked against a
// script, written back and read again. Most cases start from this smallest readable mix, which
// leaves out optional members such as env and band, and change one member through mix_with. The
// helpers read and checked turn either outcome, a written mix or a failure, into one string, so
// that a table row needs a single expected text. Reading judges shape and types, while check_mix
// prunes and then judges ranges, so a case belongs with the stage that refuses it.
constexpr std::string_view kMinimalMix =
    R"({"v":1,"layout":"stereo","bed":{"kind":"me","db":0,"mute":false,)"
    R"("duck":{"on":true,"depth":12,"attack":200,"hold":150,"release":500}},)"
    R"("roles":{},"dialogue":{"db":0},"master":{"db":0},"clips":{}})";

// The mix with one member replaced (or removed, for a discarded value).
Json mix_with(const std::string& pointer, const Json& value) {
  // Parsed anew on each call, so one case's change cannot leak into the next.
  Json mix = parse(kMinimalMix);
  // Removal is asked for with a discarded value because null is itself something to test: the "bed
  // env null" case has to store it.
  if (value.is_discarded()) {
    Json::json_pointer at(pointer);
    mix[at.parent_pointer()].erase(at.back());
  } else {
    // The non-const operator[] creates a member that is absent, which is how cases add /bed/env,
    // /bed/sep or /extra to the minimal mix.
    mix[Json::json_pointer(pointer)] = value;
  }
  return mix;
}

// Reads text with mix.json's options; the written value as compact text, or the message.
std::string read(std::string_view text) {
  // Failures come from two stages. Those found while parsing text carry a line and column, as the
  // repeated `roles` field does; those from read_mix do not, since a parsed value no longer knows
  // its place in the text.
  auto value = json_parse(text, mix_read_options());
  if (!value) return "error: " + json_error_text(value.error());
  auto mix = read_mix(*value);
  if (!mix) return "error: " + mix.error().message;
  return compact(mix_to_value(*mix));
}

// A mix.json failure names the line and column where reading stopped: "§" marks the byte
// after it in each text and is taken out before reading.
TEST(SessionMixDocument, TextFailuresNameWhereReadingStopped) {
  const std::string head = "{\n  \"v\": 1,\n  \"layout\": \"stereo\",\n";
  const std::string bed =
      "  \"bed\": {\"kind\": \"me\", \"db\": 0, \"mute\": false,\n"
      "          \"duck\": {\"on\": true, \"depth\": 12, \"attack\": 200, \"hold\": 150, \"release\": 500}},\n";
  const std::string rest = "  \"roles\": {},\n  \"dialogue\": {\"db\": 0},\n  \"master\": {\"db\": 0},\n  \"clips\": {}\n}\n";
  // Changes the first match only. If `from` is not in the text, find gives npos and
  // std::string::replace throws, so a case that no longer fits the text cannot pass unnoticed.
  const auto replaced = [&](std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string whole = head + bed + rest;
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"({"v":1,"extra"§:1})",
       "unknown field `extra`, expected one of `v`, `layout`, `bed`, `roles`, `dialogue`, `master`, `clips`"},
      {replaced(whole, "\"stereo\"", "\"Stereo\"§"), "unknown variant `Stereo`, expected `mono` or `stereo`"},
      {replaced(whole, bed, "  \"bed\": {\"kind\": \"me\", \"db\": 0, \"mute\": false}§,\n"),
       "missing field `duck`"},
      {replaced(whole, "\"clips\": {}",
                "\"clips\": {\"L1-t1.wav\": {\"db\": 0, \"fadeIn\": 480.5§, \"fadeOut\": 0}}"),
       "invalid type: floating point `480.5`, expected i64"},
      {replaced(whole, "\"dialogue\": {\"db\": 0}", "\"dialogue\": {\"db\": 0, \"env\": [[0, 1], [5, 2, 3]§]}"),
       "invalid length 3, expected fewer elements in array"},
      {replaced(whole, "\"roles\": {}",
                "\"roles\": {\"r\": {\"db\": 0, \"mute\": 1, \"pan\": 0},\n"
                "            \"r\": {\"db\": 0, \"mute\": 1§, \"pan\": 0}}"),
       "invalid type: integer `1`, expected a boolean"},
      {replaced(whole, "\"release\": 500}", "\"release\": 500, \"band\": \"mid\"§}"),
       "unknown variant `mid`, expected `full` or `speech`"},
      {replaced(whole, "\"master\": {\"db\": 0}", "\"master\": [\"0\"§]"), "invalid type: string \"0\", expected f64"},
      {replaced(whole, "\"master\": {\"db\": 0}", "\"master\": []§"), "invalid length 0, expected struct Master with 1 element"},
      {replaced(whole, "\"master\": {\"db\": 0}", "\"master\": {\"db\": 0,}§"), "trailing comma"},
  };
  for (const Case& c : cases) {
    // This is the offset of the marker's first byte, so it stays correct once the marker is
    // removed and equals the number of bytes read before the stop.
    const std::size_t marker = c.text.find("§");
    ASSERT_NE(marker, std::string::npos) << c.text;
    const std::string text = replaced(c.text, "§", "");
    // The search starts one byte before the marker, so a newline at the marker itself does not
    // count as the start of its line. A text without an earlier newline starts at 0. The marker
    // must not be the first byte, or marker - 1 would wrap around.
    const std::size_t line_start = text.rfind('\n', marker - 1) == std::string::npos ? 0 : text.rfind('\n', marker - 1) + 1;
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + marker, '\n'));
    const auto mix = parse_mix(text);
    ASSERT_FALSE(mix) << text;
    EXPECT_EQ(json_error_text(mix.error()), c.message + " at line " + std::to_string(line) + " column " +
                                                std::to_string(marker - line_start))
        << text;
  }
  EXPECT_TRUE(parse_mix(whole));
}

TEST(SessionMixDocument, ReaderDefaultsAndRefusals) {
  // Passed to mix_with to take a member out.
  const Json discard = Json(Json::value_t::discarded);
  struct Case {
    std::string name;
    std::string text;
    std::string expected;  // a part of the written mix, or "error: " and the message
  };
  // Whole numbers are accepted for levels and come back as 0.0, but a number with a fraction part
  // is refused for fades and trims, even 480.0. A missing band is written as "full". Structs may
  // also come as arrays in member order: five entries are enough for a bed, with env holding its
  // place as an empty list, and three are too few.
  const std::vector<Case> cases = {
      {"minimal", std::string(kMinimalMix),
       R"({"v":1,"layout":"stereo","bed":{"kind":"me","db":0.0,"mute":false,)"
       R"("duck":{"on":true,"depth":12.0,"attack":200.0,"hold":150.0,"release":500.0,"band":"full"}},)"
       R"("roles":{},"dialogue":{"db":0.0},"master":{"db":0.0},"clips":{}})"},
      {"layout as a one-key object", compact(mix_with("/layout", parse(R"({"mono":null})"))),
       R"("layout":"mono")"},
      {"Stereo", compact(mix_with("/layout", "Stereo")),
       "error: unknown variant `Stereo`, expected `mono` or `stereo`"},
      {"fadeIn with fraction",
       compact(mix_with("/clips", parse(R"({"L1-t1.wav":{"db":0,"fadeIn":480.0,"fadeOut":0}})"))),
       "error: invalid type: floating point `480.0`, expected i64"},
      {"trim 1e3",
       compact(mix_with(
           "/clips",
           parse(
               R"({"L1-t1.wav":{"db":0,"fadeIn":0,"fadeOut":0,"env":{"knots":[],"trim":1e3,"fit":1}}})"))),
       "error: invalid type: floating point `1000.0`, expected i64"},
      {"v -1", compact(mix_with("/v", -1)), "error: invalid value: integer `-1`, expected u32"},
      {"bed env null", compact(mix_with("/bed/env", nullptr)),
       "error: invalid type: null, expected a sequence"},
      {"bed without duck", compact(mix_with("/bed/duck", discard)), "error: missing field `duck`"},
      {"bed without kind and duck",
       R"({"v":1,"layout":"mono","bed":{"db":0,"mute":false},"roles":{},"dialogue":{"db":0},"master":{"db":0},"clips":{}})",
       "error: missing field `kind`"},
      {"no layout", compact(mix_with("/layout", discard)), "error: missing field `layout`"},
      {"fadein key",
       compact(mix_with("/clips", parse(R"({"L1-t1.wav":{"db":0,"fadein":0,"fadeOut":0}})"))),
       "error: unknown field `fadein`, expected one of `db`, `fadeIn`, `fadeOut`, `env`"},
      {"knot of three", compact(mix_with("/bed/env", parse("[[0,1,2]]"))),
       "error: invalid length 3, expected fewer elements in array"},
      {"knot as object", compact(mix_with("/bed/env", parse(R"([{"0":1}])"))),
       "error: invalid type: map, expected a tuple of size 2"},
      {"knot list as object", compact(mix_with("/bed/env", parse(R"({})"))),
       "error: invalid type: map, expected a sequence"},
      {"roles twice", R"({"v":1,"roles":{},"roles":{}})",
       "error: duplicate field `roles` at line 1 column 25"},
      {"bed as array", compact(mix_with("/bed", parse(R"(["none",-3,true,[],[false,0,0,0,0]])"))),
       R"("bed":{"kind":"none","db":-3.0,"mute":true,"duck":{"on":false,"depth":0.0,)"
       R"("attack":0.0,"hold":0.0,"release":0.0,"band":"full"}})"},
      {"bed array short", compact(mix_with("/bed", parse(R"(["none",-3,true])"))),
       "error: invalid length 3, expected struct Bed with 7 elements"},
  };
  for (const auto& c : cases) {
    const std::string result = read(c.text);
    // An error has to match in full, so a stray position or extra wording fails. A written mix is
    // searched for the part of interest only.
    if (c.expected.starts_with("error: ")) {
      EXPECT_EQ(result, c.expected) << c.name;
    } else {
      EXPECT_NE(result.find(c.expected), std::string::npos) << c.name << ": " << result;
    }
  }
  // Within a map a repeated key keeps the later value.
  const std::string repeated =
      std::string(kMinimalMix)
          .replace(
              std::string(kMinimalMix).find(R"("roles":{})"), 10,
              R"("roles":{"A":{"db":1,"mute":false,"pan":0},"A":{"db":2,"mute":true,"pan":0.5}})");
  // The 10 above is the length of "roles":{} in the minimal text. Compare the "roles twice" case:
  // a repeated struct field is refused, but a repeated role id is not.
  EXPECT_NE(read(repeated).find(R"("roles":{"A":{"db":2.0,"mute":true,"pan":0.5}})"),
            std::string::npos);
}

TEST(SessionMixDocument, WriterBytesAndRoundTrip) {
  // A mono video mix with the bed at -6 dB; the lines below add the values whose written form
  // matters.
  Mix mix = default_mix("video", parse(R"({"bedGainDb":-6})"), Layout::Mono);
  // A negative position and a very small level: positions are written as integers, levels with a
  // point or an exponent.
  mix.bed.env = {{-48000, -12}, {0, 1e-6}};
  mix.bed.generated = Generated{1, {{10, 20}}};
  // Added before "A2" but written after it: keys go out in byte order, where capitals come before
  // small letters. The empty env of a strip is left out of the text.
  mix.roles["a10"] = Strip{0.1, false, -1, {}};
  mix.roles["A2"] = Strip{-12, true, 0, {}};
  // Unlike a strip's empty env, a clip's env is written even with no knots, as it also carries
  // trim and fit.
  mix.clips["L1-t1.wav"] = ClipMix{0, 480, 960, ClipEnv{{}, 0, 1}};
  TempDir dir;
  ASSERT_TRUE(write_mix(dir / "mix.json", mix));
  const std::string text = read_text(dir / "mix.json").value();
  EXPECT_EQ(
      text,
      "{\n"
      "  \"v\": 1,\n"
      "  \"layout\": \"mono\",\n"
      "  \"bed\": {\n"
      "    \"kind\": \"original\",\n"
      "    \"db\": -6.0,\n"
      "    \"mute\": false,\n"
      "    \"env\": [\n"
      "      [\n        -48000,\n        -12.0\n      ],\n"
      "      [\n        0,\n        1e-6\n      ]\n"
      "    ],\n"
      "    \"duck\": {\n"
      "      \"on\": false,\n"
      "      \"depth\": 12.0,\n"
      "      \"attack\": 200.0,\n"
      "      \"hold\": 150.0,\n"
      "      \"release\": 500.0,\n"
      "      \"band\": \"full\"\n"
      "    },\n"
      "    \"generated\": {\n"
      "      \"v\": 1,\n"
      "      \"spans\": [\n        [\n          10,\n          20\n        ]\n      ]\n"
      "    }\n"
      "  },\n"
      "  \"roles\": {\n"
      "    \"A2\": {\n      \"db\": -12.0,\n      \"mute\": true,\n      \"pan\": 0.0\n    },\n"
      "    \"a10\": {\n      \"db\": 0.1,\n      \"mute\": false,\n      \"pan\": -1.0\n    }\n"
      "  },\n"
      "  \"dialogue\": {\n    \"db\": 0.0\n  },\n"
      "  \"master\": {\n    \"db\": 0.0\n  },\n"
      "  \"clips\": {\n"
      "    \"L1-t1.wav\": {\n"
      "      \"db\": 0.0,\n      \"fadeIn\": 480,\n      \"fadeOut\": 960,\n"
      "      \"env\": {\n        \"knots\": [],\n        \"trim\": 0,\n        \"fit\": 1.0\n      "
      "}\n"
      "    }\n"
      "  }\n"
      "}\n");
  // Reading back must give an equal Mix, 0.1 and 1e-6 included, and writing that again must give
  // the same bytes, so loading and saving an untouched mix does not alter the file.
  auto again = read_mix(json_parse(text, mix_read_options()).value());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, mix);
  ASSERT_TRUE(write_mix(dir / "again.json", *again));
  EXPECT_EQ(read_text(dir / "again.json").value(), text);
}

std::string checked(Json mix, const Json& script) {
  // A mix that cannot even be read gets its own prefix, which tells a badly built case from a
  // refusal by check_mix.
  auto read = read_mix(mix);
  if (!read) return "unreadable: " + read.error().message;
  // check_mix prunes the Mix it is given in place, so the text returned below comes from *read and
  // shows what was kept.
  auto result = check_mix(*read, script);
  if (!result) return result.error().params.value("detail", std::string());
  return compact(mix_to_value(*read));
}

TEST(SessionMixDocument, ChecksPruneThenJudgeInOrder) {
  // One role with an id, one without, and one line: roles and clips in the cases are kept or
  // pruned against these.
  const Json script = parse(R"({"roles":[{"id":"R1"},{"name":"x"}],"lines":[{"id":"L1"}]})");
  const auto clip = [](const char* body) {
    return parse(std::string(R"({"L1-t1.wav":)") + body + "}");
  };
  // Builds knots at level 0, step samples apart: knots(3, 10) gives [[0,0],[10,0],[20,0]].
  const auto knots = [](std::size_t count, std::int64_t step) {
    Json list = Json::array();
    for (std::size_t i = 0; i < count; ++i)
      list.push_back({static_cast<std::int64_t>(i) * step, 0});
    return list;
  };
  struct Case {
    std::string name;
    Json mix;
    std::string expected;  // a detail, or a part of the written mix
  };
  // Several rows fix an order as well as a limit. R9 is pruned before levels are judged, so its 90
  // dB draws no refusal. The knot at -691200001 with 30 dB breaks two rules, and the level is the
  // one reported. Bed knots may lie below 0, down to -691200000, but clip knots may not. Duck
  // spans may share a start, yet a span of no length is refused.
  const std::vector<Case> cases = {
      {"version 2", mix_with("/v", 2), "mix: unknown version 2"},
      {"pruned roles and clips",
       mix_with(
           "/roles",
           parse(
               R"({"R9":{"db":90,"mute":false,"pan":0},"":{"db":0,"mute":false,"pan":0},"R1":{"db":0,"mute":false,"pan":0}})")),
       R"("roles":{"":{"db":0.0,"mute":false,"pan":0.0},"R1":{"db":0.0,"mute":false,"pan":0.0}})"},
      {"clips of other lines and bad names",
       mix_with(
           "/clips",
           parse(
               R"({"L2-t1.wav":{"db":0,"fadeIn":0,"fadeOut":0},"L1-t1.WAV":{"db":0,"fadeIn":0,"fadeOut":0},"L1-t1234567.wav":{"db":0,"fadeIn":0,"fadeOut":0}})")),
       R"("clips":{})"},
      {"bed -60", mix_with("/bed/db", -60), R"("db":-60.0)"},
      {"bed 24.5", mix_with("/bed/db", 24.5), "mix: bed: 24.5 dB outside -60..+24"},
      {"duck depth", mix_with("/bed/duck/depth", 50), "mix: duck depth: 50 outside 0..40"},
      {"music level",
       mix_with(
           "/bed/sep",
           parse(
               R"({"on":true,"everywhere":false,"music":{"db":-70,"mute":false},"effects":{"db":0,"mute":false}})")),
       "mix: music: -70 dB outside -60..+24"},
      {"bed knot at the lowest", mix_with("/bed/env", parse("[[-691200000,0]]")),
       R"("env":[[-691200000,0.0]])"},
      {"bed knot beyond the film", mix_with("/bed/env", parse("[[691200001,0]]")),
       "mix: bed: points must rise within the film"},
      {"equal knots", mix_with("/bed/env", parse("[[5,0],[5,0]]")),
       "mix: bed: points must rise within the film"},
      {"level before position", mix_with("/bed/env", parse("[[-691200001,30]]")),
       "mix: bed: 30 dB outside -60..+24"},
      {"duck spans with equal starts",
       mix_with("/bed/generated", parse(R"({"v":7,"spans":[[0,10],[0,5],[3,20]]})")), R"("spans")"},
      {"empty duck span", mix_with("/bed/generated", parse(R"({"v":1,"spans":[[4,4]]})")),
       "mix: bad duck spans"},
      {"pan", mix_with("/roles", parse(R"({"R1":{"db":0,"mute":false,"pan":1.5}})")),
       "mix: role R1 pan: 1.5 outside -1..1"},
      {"clip fade", mix_with("/clips", clip(R"({"db":0,"fadeIn":2880001,"fadeOut":0})")),
       "mix: L1-t1.wav: fades are up to a minute"},
      {"clip knot below 0",
       mix_with(
           "/clips",
           clip(R"({"db":0,"fadeIn":0,"fadeOut":0,"env":{"knots":[[-1,0]],"trim":0,"fit":1}})")),
       "mix: L1-t1.wav: points must rise within the film"},
      {"fit 2.5",
       mix_with(
           "/clips",
           clip(
               R"({"db":0,"fadeIn":0,"fadeOut":0,"env":{"knots":[],"trim":691200000,"fit":2.5}})")),
       "mix: L1-t1.wav: fit: 2.5 outside 0.5..2"},
      {"65536 knots", mix_with("/bed/env", knots(65536, 1)), R"("env":[[0,0.0])"},
      {"65537 knots", mix_with("/dialogue/env", knots(65537, 1)),
       "mix: 65537 envelope points, at most 65536"},
      {"total judged last",
       [&] {
         // Two faults at once: one knot over the limit of 65536 and a master at 99 dB. The master
         // must be named, which shows that knots are counted after the single values are judged.
         Json mix = mix_with("/bed/env", knots(65537, 1));
         mix["master"]["db"] = 99;
         return mix;
       }(),
       "mix: master: 99 dB outside -60..+24"},
  };
  for (const auto& c : cases) {
    // The mix is passed by value, so pruning in one call cannot affect the second. The output is
    // cut to 300 characters because a mix of 65536 knots would flood the log.
    EXPECT_NE(checked(c.mix, script).find(c.expected), std::string::npos)
        << c.name << ": " << checked(c.mix, script).substr(0, 300);
  }
}

TEST(SessionMixDocument, DefaultMixFollowsKindAndFilm) {
  struct Case {
    std::string kind;
    std::string film;
    BedKind bed;
    double db;
  };
  // Kinds are matched exactly, so "Film" gets no bed. For "film", hasBed false removes the bed and
  // an absent hasBed keeps it. The gain is held to -30..12, so 20 becomes 12 and -50 becomes -30;
  // a gain that is text, or a film that is null, gives 0.
  const std::vector<Case> cases = {
      {"film", R"({"hasBed":false,"bedGainDb":3})", BedKind::None, 3},
      {"film", R"({})", BedKind::Me, 0},
      {"video", R"({"hasBed":"yes","bedGainDb":20})", BedKind::Original, 12},
      {"Film", R"({"bedGainDb":-50})", BedKind::None, -30},
      {"", R"(null)", BedKind::None, 0},
      {"video", R"({"bedGainDb":"6"})", BedKind::Original, 0},
  };
  for (const auto& c : cases) {
    const Mix mix = default_mix(c.kind, parse(c.film), Layout::Stereo);
    EXPECT_EQ(mix.bed.kind, c.bed) << c.kind << " " << c.film;
    EXPECT_EQ(mix.bed.db, c.db) << c.kind << " " << c.film;
    EXPECT_EQ(mix.bed.duck, (Duck{false, 12, 200, 150, 500, DuckBand::Full}));
    // Checked on a copy, since check_mix may change what it is given. A fresh mix has to pass even
    // against an empty script.
    Mix copy = mix;
    EXPECT_TRUE(check_mix(copy, Json::object()));
  }
}

TEST(SessionMixDocument, ValuesFromTheWebApplication) {
  const Json script = parse(R"({"lines":[{"id":"L1"}]})");
  // A value of exactly 8 MiB of compact JSON is read (and fails as no mix); one byte more
  // is refused before reading.
  const auto padded = [](std::uint64_t size) {
    Json value = {{"pad", ""}};
    // The empty object {"pad":""} takes 10 bytes and each x adds exactly one, as it needs no
    // escaping. For 8388608 the string is therefore 8388598 long. A size below 10 would wrap
    // around.
    const std::uint64_t base = compact_json_size(value);
    value["pad"] = std::string(size - base, 'x');
    return value;
  };
  auto at_limit = mix_from_value(padded(8388608), script);
  ASSERT_FALSE(at_limit);
  // RequestInvalid rather than MixTooBig shows that the value got past the size check and failed
  // as a mix.
  EXPECT_EQ(at_limit.error().code, ErrorCode::RequestInvalid);
  EXPECT_EQ(mix_from_value(padded(8388609), script).error(), error_new(ErrorCode::MixTooBig));

  // Reading failures are passed on with "mix: " in front and no line or column, as there is no
  // text to point into.
  EXPECT_EQ(mix_from_value(mix_with("/layout", Json(Json::value_t::discarded)), script).error(),
            error_invalid("mix: missing field `layout`"));
  EXPECT_EQ(mix_from_value(mix_with("/extra", 1), script).error(),
            error_invalid("mix: unknown field `extra`, expected one of `v`, `layout`, `bed`, "
                          "`roles`, `dialogue`, `master`, `clips`"));
  const Json with_clips = mix_with(
      "/clips",
      parse(
          R"({"L1-t1.wav":{"db":1,"fadeIn":0,"fadeOut":0},"L9-t1.wav":{"db":1,"fadeIn":0,"fadeOut":0}})"));
  // The script has only line L1, so the clip of L9 is pruned here just as check_mix does it.
  auto mix = mix_from_value(with_clips, script);
  ASSERT_TRUE(mix);
  EXPECT_EQ(mix->clips.size(), 1U);
  EXPECT_TRUE(mix->clips.contains("L1-t1.wav"));
  EXPECT_EQ(with_clips["clips"].size(), 2U);  // the caller's value is left as it was
}

}  // namespace
}  // namespace dubdesk
