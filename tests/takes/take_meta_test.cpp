// Take metadata as the session document reads, writes and checks it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "session/session_fixture.hpp"
#include "takes/take_meta.hpp"
#include "takes/take_meta_checks.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {


// Checks take metadata in two stages. The reader turns JSON into a TakeMeta and refuses wrong
// types, unknown members and wrong lengths; the validator then judges a readable TakeMeta against
// ranges, formats and the line it belongs to. A rating of 7 therefore reads without error, while a
// rating of 6 already fails the second stage. Small helpers reduce either stage to one string, so
// the tables can hold plain input and expected text.
std::string repeat(const std::string& item, int count, const std::string& separator = ",") {
  std::string out;
  // The separator goes in front of the second and later items, so there is none at the end:
  // repeat("12", 3) gives 12,12,12. A count of zero gives an empty string.
  for (int i = 0; i < count; ++i) out += (i > 0 ? separator : "") + item;
  return out;
}

// Reads the value and writes it back as compact text, or gives the reader's message.
std::string round_trip(const Json& value) {
  auto meta = take_meta_from_value(value);
  // The prefix keeps a refusal apart from written JSON, so both fit in one expected string.
  if (!meta) return "error: " + meta.error().message;
  return compact(take_meta_to_value(*meta));
}

TEST(SessionTakeMeta, ReadsEveryFormAndWritesDeclarationOrder) {
  struct Case {
    std::string input;
    std::string output;
  };
  // An array fills the members by position, so [1.5,null,0.25] sets filmStart, measured and nudge.
  // A null filmStart, lufs or voice is dropped as if absent, but measured keeps its null. Whole
  // floats are written with a fraction, 12 as 12.0, while integers stay bare. An edit may also be
  // an array with the kind of edit first, and qc gains floor and snr as null when the input lacks
  // them.
  const std::vector<Case> cases = {
      {R"({})", R"({})"},
      {R"([])", R"({})"},
      {R"({"measured":null})", R"({"measured":null})"},
      {R"({"filmStart":null,"lufs":null,"voice":null})", R"({})"},
      {R"({"rate":48000,"filmStart":12})", R"({"filmStart":12.0,"rate":48000})"},
      {R"({"nudge":0.000001,"peak":0.00001})", R"({"nudge":1e-6,"peak":0.00001})"},
      {R"([1.5,null,0.25])", R"({"filmStart":1.5,"measured":null,"nudge":0.25})"},
      {R"({"rating":7,"rev":3,"variant":"short","clock":{"coarse":null},"syncWarn":true})",
       R"({"variant":"short","clock":"coarse","syncWarn":true,"rating":7,"rev":3})"},
      {R"({"clock":"output","filmStart":8.0417})", R"({"filmStart":8.0417,"clock":"output"})"},
      {R"({"edits":[{"from":1,"db":-6,"to":2,"op":"gain"},["cut",1.5,2.0]],"source":"L1-t1.wav"})",
       R"({"source":"L1-t1.wav","edits":[{"op":"gain","from":1.0,"to":2.0,"db":-6.0},)"
       R"({"op":"cut","from":1.5,"to":2.0}]})"},
      {R"({"qc":{"v":3,"clipped":0,"clips":[],"plosives":[1]}})",
       R"({"qc":{"v":3,"clipped":0,"clips":[],"floor":null,"snr":null,"plosives":[1.0]}})"},
      {R"({"recipe":[{"take":"L1-t1.wav","from":0,"to":1,"at":0,"fade":0.01}],"parts":["L1-t2.wav"]})",
       R"({"recipe":[{"take":"L1-t1.wav","from":0.0,"to":1.0,"at":0.0,"fade":0.01}],)"
       R"("parts":["L1-t2.wav"]})"},
      {R"({"breaths":{"v":1,"ranges":[[480,960]]},"tone":{"v":1,"ref":"L2-t1.wav","gains":[]}})",
       R"({"breaths":{"v":1,"ranges":[[480,960]]},"tone":{"v":1,"ref":"L2-t1.wav","gains":[]}})"},
  };
  // Comparing text and not Json makes the member order and the spelling of numbers part of the
  // test.
  for (const auto& c : cases) EXPECT_EQ(round_trip(parse(c.input)), c.output) << c.input;
}

TEST(SessionTakeMeta, RefusesWhatTheRecordDoesNotHold) {
  struct Case {
    std::string input;
    std::string message;
  };
  // The record has 33 members, so an array of 34 is refused for its length, and before its
  // elements are judged: a bare 0 would not do for voice. The length of an edit array leaves out
  // the leading name, so ["cut",1.5] has length 1. A qc array needs all 6 elements, though the
  // object form may omit floor and snr. 3.0 is refused where an integer is expected, although its
  // value is whole.
  const std::vector<Case> cases = {
      {R"(true)", "invalid type: boolean `true`, expected struct TakeMeta"},
      {R"("x")", "invalid type: string \"x\", expected struct TakeMeta"},
      {R"({"Rating":1})",
       "unknown field `Rating`, expected one of `filmStart`, `measured`, `nudge`, `preroll`, "
       "`peak`, `rms`, `lufs`, `voice`, `variant`, `rate`, `clock`, `syncWarn`, "
       "`inLatencyMs`, `beepLeak`, `guideLeak`, `rating`, `note`, `kind`, `recipe`, `parts`, "
       "`source`, `edits`, `created`, `capture`, `digest`, `breaths`, `tone`, `qc`, "
       "`textKey`, `rev`, `author`, `batch`, `pass`"},
      {R"({"rating":300})", "invalid value: integer `300`, expected u8"},
      {R"({"rate":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"rate":48000.5})", "invalid type: floating point `48000.5`, expected u32"},
      {R"({"voice":[1]})", "invalid length 1, expected an array of length 2"},
      {R"({"clock":"Picture"})",
       "unknown variant `Picture`, expected one of `picture`, `leader`, `coarse`, `none`, `output`"},
      {R"({"variant":"long"})", "unknown variant `long`, expected `short` or `full`"},
      {R"({"note":5})", "invalid type: integer `5`, expected a string"},
      {"[" + repeat("0", 34) + "]", "invalid length 34, expected fewer elements in array"},
      {R"({"edits":[{"op":"mute","from":1,"to":2,"db":-6}],"source":"L1-t1.wav"})",
       "unknown field `db`, expected `from` or `to`"},
      {R"({"edits":[{"op":"Gain","from":1,"to":2,"db":-6}]})",
       "unknown variant `Gain`, expected one of `gain`, `mute`, `cut`, `breath`, `declick`, "
       "`heal`, `fadein`, `fadeout`"},
      {R"({"edits":[{"from":1,"to":2}]})", "missing field `op`"},
      {R"({"edits":[{"op":"gain","from":1,"to":2}]})", "missing field `db`"},
      {R"({"edits":[["cut",1.5]]})",
       "invalid length 1, expected struct variant Edit::Cut with 2 elements"},
      {R"({"edits":[["cut",1.5,2,3]]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"qc":{"v":3.0,"clipped":0,"clips":[],"plosives":[]}})",
       "invalid type: floating point `3.0`, expected u32"},
      {R"({"qc":{"v":3,"clipped":-1,"clips":[],"plosives":[]}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"qc":[3,0,[]]})", "invalid length 3, expected struct Qc with 6 elements"},
      {R"({"breaths":{"v":1,"ranges":[[480,960,1440]]}})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"breaths":{"v":1,"ranges":[["a",960]]}})", "invalid type: string \"a\", expected u64"},
      {R"({"recipe":[{"take":"L1-t1.wav","from":0,"to":1,"at":0,"fade":0,"gain":1}]})",
       "unknown field `gain`, expected one of `take`, `from`, `to`, `at`, `fade`"},
      {R"({"tone":{"v":1,"ref":"L1-t1.wav"}})", "missing field `gains`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(round_trip(parse(c.input)), "error: " + c.message) << c.input;
  }
}

TEST(SessionTakeMeta, NonFiniteFloatsAreWrittenNull) {
  TakeMeta meta;
  // JSON has no number for NaN or infinity, so null has to stand in for both when they are
  // written.
  meta.film_start = std::numeric_limits<double>::quiet_NaN();
  // measured is an optional inside an optional: the outer one says whether the member is present,
  // the inner one whether it holds a number or null.
  meta.measured = std::optional<double>(std::numeric_limits<double>::infinity());
  EXPECT_EQ(compact(take_meta_to_value(meta)), R"({"filmStart":null,"measured":null})");
  // Read back, the float is absent while "measured" keeps its null state.
  EXPECT_EQ(round_trip(take_meta_to_value(meta)), R"({"measured":null})");
}

// The detail of the check's failure, "" when it passes.
std::string check(const std::string& meta_json, const std::string& line = "L1") {
  auto meta = take_meta_from_value(parse(meta_json));
  // A case whose JSON does not even read gives a text that matches no expected error, so a slip in
  // the table is not taken for a failed check.
  if (!meta) return "unreadable: " + meta.error().message;
  auto checked = validate_take_meta(*meta, line);
  if (checked) return "";
  // The whole error is written out, so its code and parameters are compared too and not just the
  // detail.
  return compact(serialize_app_error(checked.error()));
}

std::string invalid(const std::string& detail) {
  // Goes through the same serialisation as check(), so the two texts can be compared directly.
  return compact(serialize_app_error(error_invalid(detail)));
}

TEST(SessionTakeMeta, ChecksEveryMemberInOrder) {
  // The character takes two bytes in UTF-8, so this is 500 characters in 1000 bytes. It passes as
  // a note and one more letter fails, which shows that the limit of 500 counts characters. created
  // is measured in bytes instead: 40 letters pass, but 21 of these characters are 42 bytes and
  // fail.
  const std::string cyrillic_500 = repeat("\xD0\x96", 500, "");
  struct Case {
    std::string meta;
    std::string expected;  // "" passes
  };
  // Bounds are inclusive: a filmStart of -60 passes and -60.000001 does not. A voice stretch may
  // be empty, as 12.5 to 12.5, but an edit from 1 to 1 may not. Breath ranges may touch at 10 but
  // not overlap from 9. A tone curve passes with 14 gains and fails with 13, and its ref may name
  // a take of another line, which parts and recipe may not. The clips of a qc may repeat a value
  // but not go down.
  const std::vector<Case> cases = {
      {R"({})", ""},
      {R"({"filmStart":-60,"measured":null,"nudge":2,"rate":192000,"rating":5,"rev":1000})", ""},
      {R"({"filmStart":-60.000001})", invalid("filmStart: -60.000001 outside -60..14400")},
      {R"({"measured":20000})", invalid("measured: 20000 outside -60..14400")},
      {R"({"rate":7999})", invalid("rate: 7999 outside 8000..192000")},
      {R"({"rating":6})", invalid("rating: 6 outside 0..5")},
      {R"({"rev":1001})", invalid("rev: 1001 outside 0..1000")},
      {R"({"voice":[12.5,12.5]})", ""},
      {R"({"voice":[3,2]})", invalid("voice: 3..2 is not a stretch of the take")},
      {R"({"voice":[0,14400.5]})", invalid("voice: 0..14400.5 is not a stretch of the take")},
      {R"({"note":")" + cyrillic_500 + R"("})", ""},
      {R"({"note":")" + cyrillic_500 + R"(a"})",
       R"({"code":"take.noteTooLong","params":{"max":500}})"},
      {R"({"created":")" + std::string(40, 'a') + R"("})", ""},
      {R"({"created":")" + repeat("\xD0\x96", 21, "") + R"("})", invalid("created: too long")},
      {R"({"capture":"0123456789AB-4def-8abc-0123456789ab","pass":"x"})",
       invalid("capture: not a UUID")},
      {R"({"pass":""})", invalid("pass: not a UUID")},
      {R"({"digest":")" + std::string(40, 'A') + R"("})", invalid("digest: not a SHA-1")},
      {R"({"textKey":"0123456789abcde"})", invalid("textKey: not a text key")},
      {R"({"author":"  Ann  "})", ""},
      {R"({"author":"   "})", invalid("author: one line of up to 60 characters")},
      {R"({"author":"A\tB"})", invalid("author: one line of up to 60 characters")},
      {R"({"author":")" + std::string(61, 'a') + R"("})",
       invalid("author: one line of up to 60 characters")},
      {R"({"batch":"a_b"})", invalid("batch: not an import id")},
      {R"({"batch":")" + std::string(41, 'a') + R"("})", invalid("batch: not an import id")},
      {R"({"breaths":{"v":1,"ranges":[[0,10],[10,20]]}})", ""},
      {R"({"breaths":{"v":1,"ranges":[[0,10],[9,20]]}})", invalid("breaths: bad ranges")},
      {R"({"breaths":{"v":1,"ranges":[[5,5]]}})", invalid("breaths: bad ranges")},
      {R"({"breaths":{"v":1,"ranges":[[0,691200001]]}})", invalid("breaths: bad ranges")},
      {R"({"tone":{"v":1,"ref":"L2-t1.wav","gains":[)" + repeat("12", 7) + "," + repeat("-12", 7) +
           "]}}",
       ""},
      {R"({"tone":{"v":1,"ref":"L2-t1.wav","gains":[)" + repeat("1", 13) + "]}}",
       invalid("tone: bad curve")},
      {R"({"tone":{"v":1,"ref":"ref.wav","gains":[]}})", invalid("tone: bad curve")},
      {R"({"qc":{"v":1001,"clipped":0,"clips":[],"plosives":[]}})", invalid("qc: out of bounds")},
      {R"({"qc":{"v":3,"clipped":0,"clips":[1,1,2],"plosives":[],"snr":250}})", ""},
      {R"({"qc":{"v":3,"clipped":0,"clips":[2,1],"plosives":[]}})", invalid("qc: out of bounds")},
      {R"({"qc":{"v":3,"clipped":0,"clips":[],"plosives":[],"snr":250.5}})",
       invalid("qc: out of bounds")},
      {R"({"parts":[)" + repeat(R"("L1-t1.wav")", 65) + "]}", invalid("too many comp pieces")},
      {R"({"parts":["l1-t1.wav"]})", invalid("comp part l1-t1.wav is not of line L1")},
      {R"({"recipe":[{"take":"L2-t1.wav","from":0,"to":1,"at":0,"fade":0}]})",
       invalid("comp piece of take L2-t1.wav is not of line L1")},
      {R"({"recipe":[{"take":"L1-t1.wav","from":1.5,"to":1.2,"at":0,"fade":0.05}]})",
       invalid("comp piece 1.5..1.2 -> 0 (fade 0.05)")},
      {R"({"recipe":[{"take":"L1-t1.wav","from":0,"to":1,"at":0,"fade":0.051}]})",
       invalid("comp piece 0..1 -> 0 (fade 0.051)")},
      {R"({"edits":[]})", invalid("edits without the take they were made from")},
      {R"({"source":"L1-t1.wav","edits":[]})", ""},
      {R"({"source":"","edits":[]})", invalid("edit of take  is not of line L1")},
      {R"({"source":"L1-t1.wav","edits":[)" + repeat(R"({"op":"cut","from":0,"to":1})", 257) + "]}",
       invalid("too many edits")},
      {R"({"source":"L1-t1.wav","edits":[{"op":"heal","from":0,"to":1,"lo":20,"hi":96000,"db":0}]})",
       ""},
      {R"({"source":"L1-t1.wav","edits":[{"op":"heal","from":0,"to":1,"lo":19,"hi":96000,"db":0}]})",
       invalid("edit heal band 19..96000 Hz")},
      {R"({"source":"L1-t1.wav","edits":[{"op":"gain","from":0,"to":1,"db":24.5}]})",
       invalid("edit gain: 24.5 outside -48..24")},
      {R"({"source":"L1-t1.wav","edits":[{"op":"mute","from":1,"to":1}]})",
       invalid("edit 1..1 is not a stretch of a take")},
      // The first failure in the fixed order is the one reported.
      {R"({"note":")" + std::string(501, 'a') + R"(","rate":1})",
       invalid("rate: 1 outside 8000..192000")},
      {R"({"parts":["L2-t1.wav"],"qc":{"v":9999,"clipped":0,"clips":[],"plosives":[]}})",
       invalid("qc: out of bounds")},
      {R"({"parts":["L1-t1.wav","L2-t1.wav"],"recipe":[{"take":"L3-t1.wav","from":0,"to":1,"at":0,"fade":0}]})",
       invalid("comp part L2-t1.wav is not of line L1")},
  };
  // check() is left at its default line L1, so takes of L2 and of l1 count as foreign; case
  // matters here, unlike in take numbering.
  for (const auto& c : cases) EXPECT_EQ(check(c.meta), c.expected) << c.meta;
}

TEST(SessionTakeMeta, FieldRangesAndTakeNames) {
  // An absent member has nothing to check and passes whatever the bounds.
  EXPECT_TRUE(check_field_range("preroll", std::nullopt, 0, 60));
  EXPECT_TRUE(check_field_range("preroll", 60.0, 0, 60));
  // NaN < 0 and NaN > 60 are both false, so a check that only asked whether the value lies below
  // or above the bounds would let it through.
  EXPECT_EQ(check_field_range("preroll", std::nan(""), 0, 60).error(),
            error_invalid("preroll: NaN outside 0..60"));
  struct Case {
    std::string name;
    std::string line;
    bool of_line;
  };
  // The line must match exactly, and the number follows the last "-t", as A-tx-t12.wav shows.
  // Seven digits are too many for a number, and 17 characters too many for a line id even when
  // name and line agree.
  const std::vector<Case> cases = {
      {"L1-t2.wav", "L1", true},
      {"A-tx-t12.wav", "A-tx", true},
      {"L1-t007.wav", "L1", true},
      {"l1-t2.wav", "L1", false},
      {"L1-t2.WAV", "L1", false},
      {"L1-t1234567.wav", "L1", false},
      {"A_t12.wav", "A_t12", false},
      {"A-t.wav", "A", false},
      {"-t1.wav", "", false},
      {std::string(17, 'a') + "-t1.wav", std::string(17, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_take_of_line(c.name, c.line), c.of_line) << c.name;
  // The name is passed along with the parse result because a failed parse holds nothing the
  // message could quote.
  EXPECT_EQ(require_take_name(parse_take_name("x.wav"), "x.wav").error(),
            error_invalid("x.wav: not a take name"));
}

}  // namespace
}  // namespace dubdesk
