// Take metadata read straight from JSON text and written as pretty and compact text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "takes/take_meta_text.hpp"

namespace dubdesk {
namespace {

// Folds both outcomes into one string, so a table row can expect either the record written back
// compactly or the reader's error text.
std::string read_text(std::string_view text) {
  auto meta = take_meta_from_json(text);
  if (!meta) return "error: " + json_error_text(meta.error());
  return take_meta_text(*meta, JsonLayout::Compact).value();
}

TEST(TakeMetaText, ReaderRefusesWhatOnlyTextCanSay) {
  struct Case {
    std::string input;
    std::string output;
  };
  const std::vector<Case> cases = {
      {" {} \n", "{}"},
      {"[]", "{}"},
      {R"({"rate":48000,"filmStart":12})", R"({"filmStart":12.0,"rate":48000})"},
      {R"({"rate":1,"rate":2})", "error: duplicate field `rate` at line 1 column 16"},
      {R"({"qc":{"v":3,"v":3}})", "error: duplicate field `v` at line 1 column 16"},
      {R"({"edits":[{"op":"cut","op":"cut","from":0,"to":1}],"source":"L-t1.wav"})",
       "error: duplicate field `op` at line 1 column 26"},
      {"[1.5,null]", R"({"filmStart":1.5,"measured":null})"},
      {R"({"voice":[1,2,3]})", "error: trailing characters at line 1 column 17"},
      {R"({"voice":[1]})", "error: invalid length 1, expected an array of length 2 at line 1 "
                           "column 13"},
      {"{\n  \"Rate\": 1\n}",
       "error: unknown field `Rate`, expected one of `filmStart`, `measured`, `nudge`, "
       "`preroll`, `peak`, `rms`, `lufs`, `voice`, `variant`, `rate`, `clock`, `syncWarn`, "
       "`inLatencyMs`, `beepLeak`, `guideLeak`, `rating`, `note`, `kind`, `recipe`, `parts`, "
       "`source`, `edits`, `created`, `capture`, `digest`, `breaths`, `tone`, `qc`, "
       "`textKey`, `rev`, `author`, `batch`, `pass` at line 3 column 1"},
      {R"({"rating":300})", "error: invalid value: integer `300`, expected u8 at line 1 column 14"},
      {R"({"rate":48000.5})",
       "error: invalid type: floating point `48000.5`, expected u32 at line 1 column 16"},
      {R"({"clock":"Picture"})",
       "error: unknown variant `Picture`, expected one of `picture`, `leader`, `coarse`, "
       "`none`, `output` at line 1 column 19"},
      {R"("x")", "error: invalid type: string \"x\", expected struct TakeMeta at line 1 column 3"},
      {R"({"rate":1,})", "error: trailing comma at line 1 column 11"},
      {R"({"rate" 1})", "error: expected `:` at line 1 column 9"},
      {"{} x", "error: trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text(c.input), c.output) << c.input;
  // One element past the 33 members is text the record does not hold.
  std::string long_array = "[";
  // One bracket, "null" and 33 times ",null" make 1 + 4 + 165 = 170 characters, so the closing
  // bracket is column 171. A new record member changes both the count and the column.
  for (int i = 0; i < 34; ++i) long_array += i == 0 ? "null" : ",null";
  EXPECT_EQ(read_text(long_array + "]"), "error: trailing characters at line 1 column 171");
}

// The level is the depth at which the object sits in an outer document. At level 1 members are
// indented by 2 * (1 + 1) = 4 spaces and the closing brace by 2, while the opening brace gets no
// indent because it follows a key. An empty record is "{}" even at level 3.
TEST(TakeMetaText, PrettyTextNestsAtTheGivenLevel) {
  TakeMeta meta;
  EXPECT_EQ(take_meta_text(meta, JsonLayout::Pretty, 3).value(), "{}");
  meta.rate = 48000;
  // Sets the outer optional and leaves the inner one empty, which is written as null. Assigning
  // std::nullopt would clear the outer one and drop the member.
  meta.measured.emplace(std::nullopt);
  meta.parts = std::vector<std::string>{"L1-t1.wav"};
  EXPECT_EQ(take_meta_text(meta, JsonLayout::Pretty, 1).value(),
            "{\n    \"measured\": null,\n    \"rate\": 48000,\n    \"parts\": [\n"
            "      \"L1-t1.wav\"\n    ]\n  }");
}

// Records with random members drawn from every type the record holds.
TakeMeta random_meta(std::mt19937_64& random) {
  std::uniform_real_distribution<double> number(-1e6, 1e6);
  // Draws 0, 1 or 2, so maybe() is true one time in three and real() picks its three ranges
  // evenly.
  std::uniform_int_distribution<int> coin(0, 2);
  const auto maybe = [&] { return coin(random) == 0; };
  // Whole numbers, values within 0.001 of zero and values up to 1e18 in size, so that number
  // formatting is tried at very different magnitudes.
  const auto real = [&] {
    switch (coin(random)) {
      case 0: return std::round(number(random));
      case 1: return number(random) * 1e-9;
      default: return number(random) * 1e12;
    }
  };
  TakeMeta meta;
  if (maybe()) meta.film_start = real();
  // Gives the three states that must stay distinct: absent, null and a number.
  if (maybe()) meta.measured = maybe() ? std::optional<double>() : std::optional(real());
  if (maybe()) meta.voice = std::array<double, 2>{real(), real()};
  if (maybe()) meta.variant = maybe() ? Variant::Short : Variant::Full;
  if (maybe()) meta.rate = static_cast<std::uint32_t>(random());
  if (maybe()) meta.clock = Clock::Coarse;
  if (maybe()) meta.sync_warn = maybe();
  if (maybe()) meta.rating = static_cast<std::uint8_t>(random());
  if (maybe()) meta.note = "line \"one\"\n\tз наголосом\x01";
  if (maybe()) meta.kind = TakeKind::Comp;
  if (maybe()) meta.recipe = std::vector<Piece>{{"L1-t1.wav", real(), real(), 0, 0.05}};
  // A present but empty list must not come back as an absent one.
  if (maybe()) meta.parts = std::vector<std::string>{};
  if (maybe()) meta.source = "L1-t2.wav";
  if (maybe()) {
    meta.edits = std::vector<Edit>{{EditOp::Heal, 1, 2, -3, 20, 96000},
                                   {EditOp::Gain, 0, 1, real(), 0, 0},
                                   {EditOp::FadeOut, 1.5, 2, 0, 0, 0}};
  }
  // These limits are beyond what a double holds exactly, so reading them through a double would
  // break the comparison.
  if (maybe()) meta.breaths = Breaths{1, {{480, 960}, {UINT64_MAX - 1, UINT64_MAX}}};
  if (maybe()) meta.tone = Tone{1, "L2-t1.wav", std::vector<double>(14, real())};
  if (maybe()) meta.qc = Qc{3, 7, {0.5, real()}, maybe() ? std::optional(real()) : std::nullopt,
                            std::nullopt, {}};
  if (maybe()) meta.rev = static_cast<std::uint32_t>(random());
  if (maybe()) meta.pass = "0f3c2a9e-0000-4000-8000-000000000000";
  return meta;
}

TEST(TakeMetaText, WriteReadWriteIsByteIdentical) {
  std::mt19937_64 random(16);
  for (int i = 0; i < 300; ++i) {
    const TakeMeta meta = random_meta(random);
    for (const JsonLayout layout : {JsonLayout::Pretty, JsonLayout::Compact}) {
      const std::string first = take_meta_text(meta, layout, 2).value();
      auto read = take_meta_from_json(first);
      ASSERT_TRUE(read) << json_error_text(read.error()) << "\n" << first;
      // Comparing the text alone would miss a member that the writer leaves out on both passes.
      EXPECT_EQ(*read, meta) << first;
      EXPECT_EQ(take_meta_text(*read, layout, 2).value(), first);
    }
  }
}

}  // namespace
}  // namespace dubdesk
