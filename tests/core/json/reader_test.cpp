/*
 * Feeds small texts to json_parse and checks either the value it returns or the message, line and
 * column of its refusal. Accepted values are mostly compared by their compact text. Refusals go
 * through one helper that takes the read options, so the default, depth-limited, strict and
 * per-path duplicate rules are checked in the same way.
 */
#include "core/json/reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/writer.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

TEST(JsonReader, ReadsOneValueKeepingNumberKinds) {
  struct Case {
    std::string text;
    std::string compact;
    // The type is checked apart from the text, because the text 10 can't show whether the number
    // is held as signed or unsigned.
    Json::value_t type;
  };
  // A fraction or an exponent makes a float, even for a whole value such as 1e1. Without either, a
  // number stays an integer while it fits: 18446744073709551615 is the largest unsigned 64-bit
  // value, and one more turns into a float.
  const Case cases[] = {
      {"10", "10", Json::value_t::number_unsigned},
      {"-3", "-3", Json::value_t::number_integer},
      {"10.0", "10.0", Json::value_t::number_float},
      {"1e1", "10.0", Json::value_t::number_float},
      {"-0.5E-2", "-0.005", Json::value_t::number_float},
      {"18446744073709551615", "18446744073709551615", Json::value_t::number_unsigned},
      {"18446744073709551616", "1.8446744073709552e+19", Json::value_t::number_float},
      {" \t\r\n{} \n", "{}", Json::value_t::object},
      {"[ 1 , [ ] , { \"a\" : null } ]", "[1,[],{\"a\":null}]", Json::value_t::array},
      {"\"\\u00e9\\ud83d\\ude00\\n\\/\"", "\"é😀\\n/\"", Json::value_t::string},
      {"\"Тест\"", "\"Тест\"", Json::value_t::string},
      {"true", "true", Json::value_t::boolean},
      {"null", "null", Json::value_t::null},
      {"{\"z\":1,\"a\":2,\"m\":3}", "{\"z\":1,\"a\":2,\"m\":3}", Json::value_t::object},
  };
  for (const Case& c : cases) {
    const auto value = json_parse(c.text);
    ASSERT_TRUE(value) << c.text << ": " << json_error_text(value.error());
    EXPECT_EQ(compact(*value), c.compact) << c.text;
    EXPECT_EQ(value->type(), c.type) << c.text;
  }
}

// Lines count from 1. The column is the number of bytes read on that line, so it is 0 when nothing
// on the line has been read yet.
struct Refusal {
  std::string text;
  std::string message;
  std::size_t line;
  std::size_t column;
};

void expect_refusals(const std::vector<Refusal>& cases, const JsonReadOptions& options) {
  for (const Refusal& c : cases) {
    const auto value = json_parse(c.text, options);
    ASSERT_FALSE(value) << c.text;
    // Both sides pass through json_error_text, so the table needn't repeat how a position is
    // worded.
    EXPECT_EQ(json_error_text(value.error()),
              json_error_text(JsonError{c.message, c.line, c.column}))
        << c.text;
  }
}

TEST(JsonReader, RefusesSyntaxFaultsWithTheirPosition) {
  // A wrong byte is counted in its own column, while a text that ends early reports the last byte
  // read: {"a" stops at column 4, and the 1 in {"a" 1} is at column 6. A number out of range is
  // placed at its last digit, column 6 in [1e400]. A byte order mark is refused like any other
  // unexpected byte.
  expect_refusals(
      {
          {"", "EOF while parsing a value", 1, 0},
          {"   ", "EOF while parsing a value", 1, 3},
          {"{", "EOF while parsing an object", 1, 1},
          {"{\n", "EOF while parsing an object", 2, 0},
          {"{\"a\"", "EOF while parsing an object", 1, 4},
          {"{\"a\":", "EOF while parsing a value", 1, 5},
          {"{\"a\":1,", "EOF while parsing a value", 1, 7},
          {"[", "EOF while parsing a list", 1, 1},
          {"[1", "EOF while parsing a list", 1, 2},
          {"[1,", "EOF while parsing a value", 1, 3},
          {"\"abc", "EOF while parsing a string", 1, 4},
          {"\"\\u12", "EOF while parsing a string", 1, 5},
          {"tru", "EOF while parsing a value", 1, 3},
          {"-", "EOF while parsing a value", 1, 1},
          {"{\"a\" 1}", "expected `:`", 1, 6},
          {"{\"a\":1,\"b\"}", "expected `:`", 1, 11},
          {"{\"a\":}", "expected value", 1, 6},
          {"{1:2}", "key must be a string", 1, 2},
          {"{,}", "key must be a string", 1, 2},
          {"{\"a\":1,2:3}", "key must be a string", 1, 8},
          {"{\"a\":1,}", "trailing comma", 1, 8},
          {"[1,]", "trailing comma", 1, 4},
          {"{\n  \"a\": [\n    1,\n  ]\n}", "trailing comma", 4, 3},
          {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
          {"[1 2]", "expected `,` or `]`", 1, 4},
          {"[1 x]", "expected `,` or `]`", 1, 4},
          {"[}", "expected value", 1, 2},
          {"[1,,2]", "expected value", 1, 4},
          {"x", "expected value", 1, 1},
          {"trux", "expected ident", 1, 4},
          {"[nulL]", "expected ident", 1, 5},
          {"-a", "invalid number", 1, 2},
          {"\"a\\qb\"", "invalid escape", 1, 4},
          {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
          // The offending byte counts; a line feed starts the next line.
          {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 2, 0},
          {"\"\\ud800x\"", "lone leading surrogate in hex escape", 1, 8},
          {"\"\xff\"", "invalid unicode code point", 1, 2},
          {"[1e400]", "number out of range", 1, 6},
          {"{} x", "trailing characters", 1, 4},
          {"1 2", "trailing characters", 1, 3},
          {"[1]\n\n ]", "trailing characters", 3, 2},
          {"\xEF\xBB\xBF{}", "expected value", 1, 1},
      },
      {});
}

TEST(JsonReader, BoundsNesting) {
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  EXPECT_TRUE(json_parse(nested(128)));
  // The refusal comes at the bracket that goes one level too deep, here the 129th byte, before any
  // closing bracket is read.
  expect_refusals({{nested(129), "recursion limit exceeded", 1, 129}}, {});

  JsonReadOptions shallow;
  // Arrays and objects count toward the same limit and scalars do not, so {"a":[1]} is exactly two
  // levels deep.
  shallow.max_depth = 2;
  EXPECT_TRUE(json_parse("{\"a\":[1]}", shallow));
  expect_refusals({{"[[[1]]]", "recursion limit exceeded", 1, 3},
                   {"{\"a\":{\"b\":{}}}", "recursion limit exceeded", 1, 11}},
                  shallow);
}

TEST(JsonReader, RepeatedKeysKeepTheLaterValueInTheFirstPlace) {
  // Past sixteen members the reader looks keys up in an index; both paths must agree.
  std::string many = "{";
  // Forty distinct keys take the object past the switch to the index before k3 and k39 are
  // repeated.
  for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  many += "\"k3\":\"again\",\"k39\":[]}";
  const auto value = json_parse(many);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->size(), 40u);
  EXPECT_EQ(value->at("k3"), "again");
  EXPECT_EQ(value->at("k39"), Json::array());
  EXPECT_EQ(value->begin().key(), "k0");
  // k3 is still the fourth member although its value came last: the later value replaces the old
  // one in place.
  EXPECT_EQ(std::next(value->begin(), 3).key(), "k3");

  // Three members stay below the switch, so this covers the path without the index.
  const auto small = json_parse("{\"a\":1,\"b\":2,\"a\":{\"x\":3}}");
  ASSERT_TRUE(small);
  EXPECT_EQ(compact(*small), "{\"a\":{\"x\":3},\"b\":2}");

  // A repeated key is reported at its closing quote. In the first text the second "a" fills
  // columns 14 to 16. For the long text, find gives the zero-based place of the opening quote, and
  // adding 4 gives the one-based column of the closing one.
  expect_refusals({{"{\"a\":1,\"b\":2,\"a\":3}", "duplicate field `a`", 1, 16},
                   {many, "duplicate field `k3`", 1, many.find("\"k3\":\"again\"") + 4},
                   {"[{}, {\"x\":1,\n\"x\":2}]", "duplicate field `x`", 2, 3}},
                  JsonReadOptions::strict());
}

TEST(JsonReader, RefusesRepeatedKeysOnlyWhereAsked) {
  std::vector<std::string> asked;
  JsonReadOptions records;
  // Records refuse repeated keys; the map under "lines" keeps the later value.
  records.refuse_duplicates = [&asked](std::span<const std::string> path) {
    std::string joined;
    for (const std::string& part : path) joined += "/" + part;
    asked.push_back(joined);
    // The path names the object being read, and the root has an empty path. Only the object
    // directly under "lines" may repeat keys; the records inside it refuse them again.
    return !(path.size() == 1 && path[0] == "lines");
  };
  const auto value = json_parse(
      "{\"lines\":{\"L1\":{\"star\":\"a\"},\"L1\":{\"star\":\"b\"}},\"list\":[0,{\"k\":{}}]}",
      records);
  ASSERT_TRUE(value) << json_error_text(value.error());
  EXPECT_EQ(compact(*value), "{\"lines\":{\"L1\":{\"star\":\"b\"}},\"list\":[0,{\"k\":{}}]}");
  // The question is put once for each object, in reading order, so L1 is asked about twice
  // although its first value is replaced. Arrays and scalars aren't asked about, but an array
  // index becomes part of the path, as in /list/1.
  EXPECT_EQ(asked, (std::vector<std::string>{"", "/lines", "/lines/L1", "/lines/L1", "/list/1",
                                             "/list/1/k"}));

  // These reads call the same callback and add to the asked list, so that list has to be checked
  // before them.
  expect_refusals(
      {{"{\"lines\":{},\"lines\":{}}", "duplicate field `lines`", 1, 19},
       {"{\"lines\":{\"L1\":{\"star\":1,\"star\":2}}}", "duplicate field `star`", 1, 31}},
      records);
}

}  // namespace
}  // namespace dubdesk
