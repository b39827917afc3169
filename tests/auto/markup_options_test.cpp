// The markup run's options as the web application sends them, and its draft as it goes back.
#include "auto/markup_options.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "auto/auto_draft.hpp"
#include "core/json/reader.hpp"

namespace dubdesk {
namespace {

TEST(MarkupOptions, DecodedStrictly) {
  using M = RecognitionModel;
  struct Case {
    const char* text;
    std::optional<MarkupOptions> expected;  // none: refused
  };
  // In an object the keys come in any order, and language and speakers may be null or left out; an
  // array needs all four values in order. A model is a bare name or an object holding one name
  // with null. Speaker counts of 0 and 33 both decode, so a sensible range is not judged at this
  // step, but 4294967296, which is 2^32 and just past an unsigned 32-bit number, is refused.
  const std::vector<Case> cases = {
      {R"({"translate":false,"model":"turbo"})", MarkupOptions{std::nullopt, false, M::Turbo, std::nullopt}},
      {R"({"language":"en","translate":true,"model":"large","speakers":3})", MarkupOptions{"en", true, M::Large, 3}},
      {R"({"language":null,"translate":true,"model":{"large":null},"speakers":null})",
       MarkupOptions{std::nullopt, true, M::Large, std::nullopt}},
      {R"({"speakers":0,"model":"turbo","translate":false})", MarkupOptions{std::nullopt, false, M::Turbo, 0}},
      {R"({"speakers":33,"model":"turbo","translate":false})", MarkupOptions{std::nullopt, false, M::Turbo, 33}},
      {R"(["uk",false,"turbo",2])", MarkupOptions{"uk", false, M::Turbo, 2}},
      {R"([null,true,{"turbo":null},null])", MarkupOptions{std::nullopt, true, M::Turbo, std::nullopt}},
      {R"({"model":"turbo"})", std::nullopt},
      {R"({"translate":false})", std::nullopt},
      {R"({"translate":false,"model":"small"})", std::nullopt},
      {R"({"translate":false,"model":{"turbo":1}})", std::nullopt},
      {R"({"translate":false,"model":{"turbo":null,"large":null}})", std::nullopt},
      {R"({"translate":"yes","model":"turbo"})", std::nullopt},
      {R"({"translate":false,"model":"turbo","speakers":-1})", std::nullopt},
      {R"({"translate":false,"model":"turbo","speakers":2.5})", std::nullopt},
      {R"({"translate":false,"model":"turbo","speakers":4294967296})", std::nullopt},
      {R"({"translate":false,"model":"turbo","language":5})", std::nullopt},
      {R"({"translate":false,"model":"turbo","voices":2})", std::nullopt},
      {R"(["uk",false,"turbo",2,0])", std::nullopt},
      {R"(["uk",false])", std::nullopt},
      {R"(["uk",false,"turbo"])", std::nullopt},
      {R"("turbo")", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each text has to be valid JSON, so that a refusal below comes from the decoder and not from
    // the parser.
    const auto value = json_parse(c.text, JsonReadOptions::strict());
    ASSERT_TRUE(value);
    const auto decoded = ArgDecoder<MarkupOptions>::decode(*value);
    // The error is read only when decoding failed, since a decoded value has none to show.
    ASSERT_EQ(decoded.has_value(), c.expected.has_value()) << (decoded ? "" : decoded.error());
    if (c.expected) {
      EXPECT_EQ(*decoded, *c.expected);
    } else {
      EXPECT_FALSE(decoded.error().empty());
    }
  }
  // A key twice never becomes a value to decode.
  EXPECT_FALSE(json_parse(R"({"translate":false,"model":"turbo","model":"large"})", JsonReadOptions::strict()));
}

TEST(MarkupOptions, ModelFiles) {
  EXPECT_EQ(recognition_file(RecognitionModel::Turbo), "ggml-large-v3-turbo-q8_0.bin");
  EXPECT_EQ(recognition_file(RecognitionModel::Large), "ggml-large-v3-q5_0.bin");
}

TEST(MarkupOptions, DraftJson) {
  AutoDraft draft{"en", false, 2, {}};
  // No source is set, so its key is missing from the output, while the empty flags are still
  // written as []. The value 0.75 is exact in binary and prints without extra digits.
  draft.lines.push_back(DraftLine{"Hi.", std::nullopt, 0, {24, 48}, 0.75f, {}});
  // The NaN confidence comes out as null, and the Cyrillic text as plain UTF-8 rather than as
  // escapes.
  draft.lines.push_back(DraftLine{"Привіт", std::string("Hello"), 1, {50, 60}, std::nanf(""), {LineFlag::Low}});
  EXPECT_EQ(auto_draft_json(draft).dump(),
            R"({"language":"en","translated":false,"speakers":2,"lines":[)"
            R"({"text":"Hi.","speaker":0,"window":[24,48],"confidence":0.75,"flags":[]},)"
            R"({"text":"Привіт","source":"Hello","speaker":1,"window":[50,60],"confidence":null,"flags":["low"]}]})");
  // With no lines the array is still written, empty, and so is a speaker count of 0.
  EXPECT_EQ(auto_draft_json(AutoDraft{"uk", false, 0, {}}).dump(),
            R"({"language":"uk","translated":false,"speakers":0,"lines":[]})");
}

}  // namespace
}  // namespace dubdesk
