// How every command decodes its arguments and which texts refuse a call.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/command/command_table.hpp"
#include "core/command/refusals.hpp"
#include "core/json/reader.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

using testing::InvokeHarness;

// A command of every argument kind whose answer shows what it was given.
CommandTable shape_table() {
  CommandTable table;
  // The Arg list after the body pairs with the body's parameters by position, and its order is
  // also the order in which a bad call is refused: flag, count, token, level, names, note, extra.
  // The refusals expected below quote both the command name and these keys, so a renamed key must
  // change in both places.
  table.light(
      "open_project",
      [](CommandEnv&, bool flag, std::int64_t count, std::uint64_t token, double level,
         std::vector<std::string> names, std::optional<std::string> note, Json extra)
          -> Result<Json> {
        Json out = Json::object();
        out["flag"] = flag;
        out["count"] = count;
        out["token"] = token;
        out["level"] = level;
        out["names"] = names;
        // An empty optional is shown as the text "none" and not as null, so the reply proves that
        // the body received no value. An absent note and a null note therefore look the same here.
        out["note"] = note ? Json(*note) : Json("none");
        out["extra"] = extra;
        return out;
      },
      Arg<bool>{"flag"}, Arg<std::int64_t>{"count"}, Arg<std::uint64_t>{"token"},
      Arg<double>{"level"}, Arg<std::vector<std::string>>{"names"},
      Arg<std::optional<std::string>>{"note"}, Arg<Json>{"extra"});
  return table;
}

TEST(CommandShape, ArgumentsAreDecodedByKeyInDeclaredOrder) {
  struct Case {
    std::string args;
    std::string reply;  // {"ok": …} or {"err": "…"}
  };
  // Shared by the two cases in which no key can be found, the empty object and the list. Because
  // flag is declared first, it is the one named.
  const std::string missing = "invalid args `flag` for command `open_project`: "
                              "command open_project missing required key flag";
  // The numbers sit on the edges of their types. 18446744073709551615 is 2^64 - 1, the largest
  // token, and must come back digit for digit. 9223372036854775808 is 2^63, one more than a signed
  // count can hold, so it is refused although it is an integer. 1.0 is refused for count because a
  // number written with a fraction is not taken as an integer, while level accepts the integer 2.
  const Case cases[] = {
      {R"({"flag":true,"count":-3,"token":18446744073709551615,"level":2,"names":["a"],
           "note":"n","extra":null})",
       R"({"ok":{"flag":true,"count":-3,"token":18446744073709551615,"level":2.0,
           "names":["a"],"note":"n","extra":null}})"},
      // An optional argument absent or null means none; extra members are ignored.
      {R"({"flag":false,"count":0,"token":0,"level":0.5,"names":[],"extra":{"k":1},"z":1})",
       R"({"ok":{"flag":false,"count":0,"token":0,"level":0.5,"names":[],"note":"none",
           "extra":{"k":1}}})"},
      {R"({"flag":false,"count":0,"token":0,"level":1,"names":[],"note":null,"extra":[]})",
       R"({"ok":{"flag":false,"count":0,"token":0,"level":1.0,"names":[],"note":"none",
           "extra":[]}})"},
      // The first argument that fails in declared order is named, whatever follows.
      {R"({})", R"({"err":")" + missing + R"("})"},
      {R"({"count":"x","flag":1})",
       R"({"err":"invalid args `flag` for command `open_project`: expected a boolean, found the number 1"})"},
      {R"({"flag":true,"count":1.0})",
       R"({"err":"invalid args `count` for command `open_project`: expected an integer, found the number 1.0"})"},
      {R"({"flag":true,"count":9223372036854775808})",
       R"({"err":"invalid args `count` for command `open_project`: expected a 64-bit integer, found the number 9223372036854775808"})"},
      {R"({"flag":true,"count":1,"token":-1})",
       R"({"err":"invalid args `token` for command `open_project`: expected an unsigned integer, found the number -1"})"},
      {R"({"flag":true,"count":1,"token":1,"level":"loud"})",
       R"({"err":"invalid args `level` for command `open_project`: expected a number, found a string"})"},
      {R"({"flag":true,"count":1,"token":1,"level":1,"names":["a",null]})",
       R"({"err":"invalid args `names` for command `open_project`: item 1: expected a string, found null"})"},
      {R"({"flag":true,"count":1,"token":1,"level":1,"names":{},"note":3})",
       R"({"err":"invalid args `names` for command `open_project`: expected a list, found an object"})"},
      {R"({"flag":true,"count":1,"token":1,"level":1,"names":[],"note":3})",
       R"({"err":"invalid args `note` for command `open_project`: expected a string, found the number 3"})"},
      // A required value of any kind may be null, but it must be there.
      {R"({"flag":true,"count":1,"token":1,"level":1,"names":[]})",
       R"({"err":"invalid args `extra` for command `open_project`: command open_project missing required key extra"})"},
      // Arguments that are not an object have no keys at all.
      {R"([true])", R"({"err":")" + missing + R"("})"},
  };
  // The harness is given the table's address, so the table is declared first and outlives it.
  const CommandTable table = shape_table();
  InvokeHarness harness(&table);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Both sides are compared as parsed values, so the spacing and line breaks inside the raw
    // strings above do not matter.
    EXPECT_EQ(testing::reply_json(harness.invoke("open_project", parse(c.args))), parse(c.reply));
  }
}

TEST(CommandShape, RefusalTexts) {
  // The texts are compared whole, since the name must appear exactly as the caller wrote it,
  // capitals included.
  EXPECT_EQ(refusal_not_found("Fonts"), "Command Fonts not found");
  EXPECT_EQ(refusal_not_allowed("booth_send"), "Command booth_send not allowed by ACL");
  // The reason is built separately and placed after the colon, so the command name appears twice
  // in the full text, once in backquotes and once plain.
  EXPECT_EQ(refusal_invalid_args("open_project", "id", reason_missing_key("open_project", "id")),
            "invalid args `id` for command `open_project`: "
            "command open_project missing required key id");
}

TEST(CommandShape, StateNeverRegisteredRefusesTheCall) {
  // A type local to this test, so no state of this type can have been registered by anything else.
  struct Thing {};
  CommandTable table;
  bool ran = false;
  // The body takes one decoded argument and one shared object. State<Thing> is looked up by type,
  // and its text "thing" serves to name the field in the refusal; it is not a key the caller has
  // to send.
  table.blocking(
      "open_project",
      [&](CommandEnv&, std::string, Thing&) -> Result<Json> {
        ran = true;
        return Json(nullptr);
      },
      Arg<std::string>{"id"}, State<Thing>{"thing"});
  InvokeHarness harness(&table);
  // Arguments are refused first, then the missing state.
  EXPECT_EQ(testing::reply_json(harness.invoke("open_project", parse("{}"))),
            parse(R"({"err":"invalid args `id` for command `open_project`: )"
                  R"(command open_project missing required key id"})"));
  // The id now decodes, so the call gets as far as the state lookup and fails there.
  EXPECT_EQ(testing::reply_json(harness.invoke("open_project", parse(R"({"id":"a"})"))),
            parse(R"({"err":"state not managed for field `thing` on command `open_project`"})"));
  // The same harness and table are kept. State is looked up on each call, so an object registered
  // after two refused calls is found by the third.
  harness.state().manage(std::make_shared<Thing>());
  EXPECT_EQ(testing::reply_json(harness.invoke("open_project", parse(R"({"id":"a"})"))),
            parse(R"({"ok":null})"));
  EXPECT_TRUE(ran);
}

TEST(CommandShape, RegisteringANameTwiceKeepsTheFirst) {
  CommandTable table;
  // The result tells whether the name was free. The second registration is of the other kind,
  // which shows that light and blocking commands share one set of names.
  EXPECT_TRUE(table.light("fonts", [](CommandEnv&) -> Result<Json> { return Json(1); }));
  EXPECT_FALSE(table.blocking("fonts", [](CommandEnv&) -> Result<Json> { return Json(2); }));
  InvokeHarness harness(&table);
  // The answer 1 comes from the first body; 2 would mean that the refused registration had
  // replaced it.
  EXPECT_EQ(testing::reply_json(harness.invoke("fonts")), parse(R"({"ok":1})"));
}

}  // namespace
}  // namespace dubdesk
