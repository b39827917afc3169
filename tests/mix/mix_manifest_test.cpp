// The manifest record's JSON form and the reading of a bed shape sent back by the page.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "mix/mix_manifest.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

// A mono manifest with a single clip, which the tests below take as their base. The bed stays
// unset, so it is written as null until a test assigns one.
MixManifest small_manifest() {
  MixManifest manifest;
  manifest.layout = Layout::Mono;
  manifest.length = 96000;
  // The values go in by position: start -4800 comes before length 48000, and the last four are
  // fade-in, fade-out, stale and env-stale. The lane ends on 47999, the clip's last frame, with a
  // NaN level: JSON has no NaN, so the record must write null there.
  manifest.clips = {PlanClip{"L1", "L1-t1.wav", "L1.wav", "k1", "r1", -4800, 48000, 2.0,
                             {{0, -3.0}, {47999, std::numeric_limits<double>::quiet_NaN()}},
                             100, 0, true, false}};
  manifest.roles = {PlanRole{"r1", -6.0, false, 0.25}};
  // Set from an integer but written as a float: the expected text has 0.0, not 0.
  manifest.dialogue = 0;
  manifest.master = -1.5;
  manifest.missing = {"L2"};
  manifest.stale = {"L1"};
  // On, stale and the fresh spans, in that order; the 1 is the version written as "v".
  manifest.duck = PlanDuck{true, false, Generated{1, {{0, 4800}}}};
  manifest.separation = SeparationState::Stale;
  manifest.fingerprint = std::string(40, 'a');
  return manifest;
}

TEST(MixManifestRecord, WritesEveryMemberInOrderWithFloatsKeepingTheirPoint) {
  MixManifest manifest = small_manifest();
  // The whole text is compared, so a member that moves, changes its name or loses its decimal
  // point fails here.
  EXPECT_EQ(compact(manifest_value(manifest)),
            R"({"rate":48000,"layout":"mono","length":96000,"clips":[{"line":"L1",)"
            R"("take":"L1-t1.wav","file":"L1.wav","inputs":"k1","role":"r1","start":-4800,)"
            R"("len":48000,"gain":2.0,"lane":[[0,-3.0],[47999,null]],"fadeIn":100,"fadeOut":0,)"
            R"("stale":true,"envStale":false}],"roles":[{"id":"r1","db":-6.0,"mute":false,)"
            R"("pan":0.25}],"dialogue":0.0,"bed":null,"master":-1.5,"missing":["L2"],)"
            R"("stale":["L1"],"duck":{"on":true,"stale":false,"fresh":{"v":1,"spans":[[0,4800]]}},)"
            R"("separation":"stale","fingerprint":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})");
}

// An absent part of a shape is left out, while an empty one is kept: a band with no knots is still
// written as []. A voice of 0.0 is dropped and one of 0.5 is written.
TEST(MixManifestRecord, LeavesOutAbsentShapesAndAZeroVoice) {
  struct BedCase {
    const char* name;
    std::optional<Shape> shape;
    const char* bed;
  };
  // SepPlan takes weight, music, effects and voice in that order, and Shape takes the plan before
  // the band.
  const std::vector<BedCase> cases = {
      {"no shape", std::nullopt, R"({"kind":"original","db":-3.0,"mute":false,"lane":[]})"},
      {"a band alone", Shape{std::nullopt, std::vector<Knot>{{0, -6.0}}},
       R"({"kind":"original","db":-3.0,"mute":false,"lane":[],"shape":{"band":[[0,-6.0]]}})"},
      {"a plan with no voice", Shape{SepPlan{{{0, 1.0}}, 1.0, 0.5, 0.0}, std::nullopt},
       R"({"kind":"original","db":-3.0,"mute":false,"lane":[],)"
       R"("shape":{"sep":{"weight":[[0,1.0]],"music":1.0,"effects":0.5}}})"},
      {"a plan with a voice", Shape{SepPlan{{}, 1.0, 1.0, 0.5}, std::vector<Knot>{}},
       R"({"kind":"original","db":-3.0,"mute":false,"lane":[],)"
       R"("shape":{"sep":{"weight":[],"music":1.0,"effects":1.0,"voice":0.5},"band":[]}})"},
  };
  for (const BedCase& c : cases) {
    MixManifest manifest = small_manifest();
    manifest.bed = PlanBed{BedKind::Original, -3.0, false, {}, c.shape};
    EXPECT_EQ(compact(manifest_value(manifest).at("bed")), c.bed) << c.name;
  }
}

// A shape may come as an object by name or as an array by position, and so may the plan inside it,
// even an array plan in an object. The outer array may stop early, but a plan needs its first
// three members.
TEST(MixManifestRecord, ReadsShapesInBothFormsAndRefusesOthers) {
  struct ReadCase {
    const char* text;
    std::optional<Shape> shape;  // none: refused
    const char* message = "";
  };
  // The voice is 0.0 because two of the three texts compared with this plan give no voice, which
  // reads as 0, and the third gives 0 outright.
  const SepPlan plan{{{0, 1.0}, {48000, 0.0}}, 0.5, 0.25, 0.0};
  // Levels may be whole numbers, as -6 is, but a knot's position must be one: 0.5 is refused
  // there.
  const std::vector<ReadCase> cases = {
      {"{}", Shape{}},
      {R"({"sep":null,"band":null})", Shape{}},
      {"[]", Shape{}},
      {R"({"band":[[0,-6],[10,0.5]]})", Shape{std::nullopt, std::vector<Knot>{{0, -6}, {10, 0.5}}}},
      {R"({"sep":{"weight":[[0,1],[48000,0]],"music":0.5,"effects":0.25}})", Shape{plan}},
      {R"({"sep":[[[0,1],[48000,0]],0.5,0.25]})", Shape{plan}},
      {R"([[[[0,1],[48000,0]],0.5,0.25,0]])", Shape{plan}},
      {R"({"sep":[[],1,1,2]})", Shape{SepPlan{{}, 1, 1, 2}}},
      {R"([null,[[5,1]]])", Shape{std::nullopt, std::vector<Knot>{{5, 1}}}},
      {R"({"sep":[[],1]})", std::nullopt, "invalid length 2, expected struct SepPlan with 4 elements"},
      {R"({"sep":[[],1,1,0,0]})", std::nullopt, "invalid length 5"},
      {R"({"gain":1})", std::nullopt, "unknown field `gain`, expected `sep` or `band`"},
      {R"({"sep":{"weight":[],"music":1,"effects":1,"mix":0}})", std::nullopt, "unknown field `mix`"},
      {R"({"sep":{"weight":[],"music":1}})", std::nullopt, "missing field `effects`"},
      {R"([null,null,null])", std::nullopt, "invalid length 3"},
      {R"({"band":[[0.5,1]]})", std::nullopt, "invalid type: floating point `0.5`, expected i64"},
      {R"({"band":[[0,1,2]]})", std::nullopt, "invalid length 3"},
      {R"("speech")", std::nullopt, "invalid type"},
  };
  for (const ReadCase& c : cases) {
    const auto shape = read_shape(parse(c.text));
    if (c.shape) {
      ASSERT_TRUE(shape) << c.text << ": " << shape.error().message;
      EXPECT_EQ(*shape, *c.shape) << c.text;
    } else {
      ASSERT_FALSE(shape) << c.text;
      // This looks for part of the message, so a case can name just the words that matter, such as
      // "invalid length 5".
      EXPECT_NE(shape.error().message.find(c.message), std::string::npos)
          << c.text << ": " << shape.error().message;
    }
  }
}

}  // namespace
}  // namespace dubdesk
