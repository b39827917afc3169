/*
 * Reads JSON into a small struct through a table of fields and checks both the filled members and
 * the exact failure messages. Each table entry joins a key, a member and the reader for its type,
 * and read_record applies the table to an object or, where the forms allow it, to an array.
 */
#include "core/json/record_reader.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/json/reader.hpp"

namespace dubdesk {
namespace {

struct Probe {
  std::string name;
  double gain = 0;
  std::optional<std::uint32_t> count;  // may be left out of the object form
  bool flag = false;
};

// The order matters: it gives each member its place in the array form, the order of names in the
// unknown field message, and which missing member is reported first. The false on count makes it
// optional.
constexpr std::array<Field<Probe>, 4> kProbeFields = {{
    {"name", member<&Probe::name, read_text>},
    {"gain", member<&Probe::gain, read_f64>},
    {"count", optional_member<&Probe::count, read_u32>, false},
    {"flag", member<&Probe::flag, read_bool>},
}};

struct Case {
  const char* json;
  // Whether the array form is accepted besides the object form; the same array is read under one
  // setting and refused under the other.
  RecordForms forms;
  const char* failure;  // empty: the read succeeds
};

// The table alone decides the keys, which are required and how many array elements are
// needed: up to the last required member, here all four, though the third is optional.
TEST(RecordReader, TheFieldTableDecidesKeysRequiredMembersAndArrayLengths) {
  constexpr auto kBoth = RecordForms::ObjectOrArray;
  // An object without several required members names the first one in table order: {"gain":1}
  // lacks both name and flag, and name is reported. A whole number such as 1 is accepted for gain,
  // but a string is not.
  const Case cases[] = {
      {R"({"flag":true,"gain":1.5,"name":"a"})", kBoth, ""},
      {R"({"name":"a","gain":1,"count":null,"flag":false})", kBoth, ""},
      {R"(["a",1.5,3,true])", kBoth, ""},
      {R"({"name":"a","gain":1,"flag":true,"other":1})", kBoth,
       "unknown field `other`, expected one of `name`, `gain`, `count`, `flag`"},
      {R"({"gain":1})", kBoth, "missing field `name`"},
      {R"({"name":"a","count":2})", kBoth, "missing field `gain`"},
      {R"(["a",1.5,null])", kBoth, "invalid length 3, expected struct Probe with 4 elements"},
      {R"(["a",1.5,null,true,1])", kBoth, "invalid length 5, expected fewer elements in array"},
      {R"({"name":"a","gain":"x","flag":true})", kBoth,
       "invalid type: string \"x\", expected f64"},
      {R"(["a",1.5,3,true])", RecordForms::ObjectOnly,
       "invalid type: sequence, expected struct Probe"},
      {R"(7)", kBoth, "invalid type: integer `7`, expected struct Probe"},
  };
  for (const Case& c : cases) {
    auto value = json_parse(c.json);
    ASSERT_TRUE(value) << c.json;
    auto read = read_record<Probe>(*value, "struct Probe", kProbeFields, c.forms);
    if (std::string(c.failure).empty()) {
      EXPECT_TRUE(read) << c.json << ": " << read.error().message;
    } else {
      ASSERT_FALSE(read) << c.json;
      EXPECT_EQ(read.error().message, c.failure) << c.json;
    }
  }
}

TEST(RecordReader, MembersTakeTheirValuesAndNullLeavesAnOptionalAbsent) {
  // Array elements are matched by position alone, so "b", -2, 7 and true fill name, gain, count
  // and flag in turn.
  auto given = read_record<Probe>(*json_parse(R"(["b",-2,7,true])"), "struct Probe", kProbeFields);
  ASSERT_TRUE(given);
  EXPECT_EQ(given->name, "b");
  EXPECT_EQ(given->gain, -2);
  EXPECT_EQ(given->count, 7U);
  EXPECT_TRUE(given->flag);
  // The keys are out of table order here, because the object form matches by name.
  auto cleared = read_record<Probe>(*json_parse(R"({"count":null,"name":"c","gain":0,"flag":false})"),
                                    "struct Probe", kProbeFields);
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(cleared->count);
}

}  // namespace
}  // namespace dubdesk
