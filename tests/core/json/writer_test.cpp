/*
 * Checks the JSON text the writer produces in its compact and pretty layouts, the values it
 * refuses, and that its text reads back unchanged. One sample document serves both layout tests
 * and the round trip, so the expected texts below must change together with it.
 */
#include "core/json/writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/json/reader.hpp"

namespace dubdesk {
namespace {

// The document mixes what the layouts treat differently: empty and filled containers, an object
// inside an array, and a float with a whole value. The key b is added before a to show that
// insertion order is kept rather than sorted.
Json sample_document() {
  Json doc = Json::object();
  doc["b"] = 1;
  doc["a"] = Json::array();
  // Indexing the absent key "nested" creates it, and the second index turns it into an object.
  doc["nested"]["list"] = Json::array({1, 2.0, Json::object({{"k", nullptr}}), Json::array()});
  doc["nested"]["empty"] = Json::object();
  doc["flags"] = Json::array({true, false});
  doc["text"] = "Привіт \"q\" / é";
  return doc;
}

TEST(JsonWriter, PrettyLayout) {
  EXPECT_EQ(json_text(sample_document(), JsonLayout::Pretty).value(),
            "{\n"
            "  \"b\": 1,\n"
            "  \"a\": [],\n"
            "  \"nested\": {\n"
            "    \"list\": [\n"
            "      1,\n"
            "      2.0,\n"
            "      {\n"
            "        \"k\": null\n"
            "      },\n"
            "      []\n"
            "    ],\n"
            "    \"empty\": {}\n"
            "  },\n"
            "  \"flags\": [\n"
            "    true,\n"
            "    false\n"
            "  ],\n"
            "  \"text\": \"Привіт \\\"q\\\" / é\"\n"
            "}");
}

TEST(JsonWriter, CompactLayout) {
  EXPECT_EQ(json_text(sample_document(), JsonLayout::Compact).value(),
            "{\"b\":1,\"a\":[],\"nested\":{\"list\":[1,2.0,{\"k\":null},[]],\"empty\":{}},"
            "\"flags\":[true,false],\"text\":\"Привіт \\\"q\\\" / é\"}");
}

// The writer appends to the string and doesn't indent the opening brace, since the caller has
// already placed it. At level 2 the closing brace gets 4 spaces, the member 6 and the array
// element 8.
TEST(JsonWriter, PrettyFromANestingLevel) {
  std::string out = "x";
  ASSERT_TRUE(json_write(out, Json::object({{"a", Json::array({1})}}), JsonLayout::Pretty, 2));
  EXPECT_EQ(out, "x{\n      \"a\": [\n        1\n      ]\n    }");
}

TEST(JsonWriter, ScalarForms) {
  struct Case {
    Json value;
    const char* text;
  };
  const Case cases[] = {
      {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Json(48000), "48000"},
      {Json(48000.0), "48000.0"},
      {Json(1e-6), "1e-6"},
      {Json(1e16), "1e+16"},
      {Json(std::numeric_limits<double>::quiet_NaN()), "null"},
      {Json(-std::numeric_limits<double>::infinity()), "null"},
      {Json("\b\f\n\r\t\\\""), "\"\\b\\f\\n\\r\\t\\\\\\\"\""},
      {Json(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001f\x7f\""},
      {Json(std::string("a\0b", 3)), "\"a\\u0000b\""},
      {Json("😀 ї"), "\"😀 ї\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_text(c.value, JsonLayout::Compact).value(), c.text);
    // A scalar has nothing to break or indent, so both layouts must give the same text.
    EXPECT_EQ(json_text(c.value, JsonLayout::Pretty).value(), c.text);
  }
}

TEST(JsonWriter, RefusesWhatJsonTextCannotHold) {
  struct Case {
    Json value;
    const char* message;
  };
  // The index counts bytes within the offending string or key, not within the document, so the
  // "ok" before the bad element doesn't shift it. The bytes ed a0 80 would encode a surrogate,
  // which UTF-8 does not allow.
  const Case cases[] = {
      {Json(std::string("ab\xff")), "invalid UTF-8 byte at index 2"},
      {Json::object({{std::string("k\xc3"), 1}}), "invalid UTF-8 byte at index 1"},
      {Json::array({"ok", std::string("\xed\xa0\x80")}), "invalid UTF-8 byte at index 0"},
      {Json::binary({1, 2}), "binary data has no JSON text"},
  };
  for (const Case& c : cases) {
    const auto text = json_text(c.value, JsonLayout::Pretty);
    ASSERT_FALSE(text);
    // Line and column are 0 because the fault lies in a value, not at a place in a text that was
    // read.
    EXPECT_EQ(text.error(), (JsonError{c.message, 0, 0}));
  }
}

TEST(JsonWriter, TextReadsBackToTheSameValue) {
  const Json doc = sample_document();
  for (const JsonLayout layout : {JsonLayout::Compact, JsonLayout::Pretty}) {
    const std::string text = json_text(doc, layout).value();
    const auto back = json_parse(text);
    ASSERT_TRUE(back) << json_error_text(back.error());
    EXPECT_EQ(*back, doc);
    // The equality above would also hold if 2.0 came back as the integer 2, so the number's kind
    // is checked on its own.
    EXPECT_TRUE((*back)["nested"]["list"][1].is_number_float());
    // Writing the value again must give the same text, so saving an unchanged document doesn't
    // alter it.
    EXPECT_EQ(json_text(*back, layout).value(), text);
  }
}

}  // namespace
}  // namespace dubdesk
