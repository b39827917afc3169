// Messages of the booth window, re-emitted to the main window.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "booth/booth_messages.hpp"
#include "booth/booth_window.hpp"
#include "core/json/reader.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

using testing::EmittedEvent;
using testing::InvokeHarness;
using testing::reply_json;

// A refusal by the command's own body is an object with a code and params, while a refused window
// or argument comes back as a plain string.
const std::string kNotAKey =
    R"({"err":{"code":"request.invalid","params":{"detail":"not a key"}}})";

// Wraps a key message as the command's arguments. ctrl and repeat are true and the other three
// flags false, so a flag passed on under the wrong name can show in the payload.
Json key_msg(const std::string& key, const std::string& code) {
  Json msg = {{"kind", "key"}, {"key", key},     {"code", code},    {"ctrl", true},
              {"shift", false}, {"alt", false}, {"meta", false}, {"repeat", true}};
  return Json{{"msg", msg}};
}

TEST(BoothSend, ReEmitsEachMessageToTheMainWindow) {
  struct Case {
    std::string label;
    Json args;
    std::string reply;
    std::vector<EmittedEvent> events;
  };
  // The key as given, without "kind", its members in their order.
  const Json key_payload = {{"key", " "},   {"code", "Space"}, {"ctrl", true},  {"shift", false},
                            {"alt", false}, {"meta", false},   {"repeat", true}};
  // An accepted message gives ok null and one event for main; a refused one gives its error and no
  // event. An unknown kind, a missing field and a wrong type are refused while the arguments are
  // decoded, with a text that names msg and the command.
  const Case cases[] = {
      {"booth", parse(R"({"msg":{"kind":"hello","extra":[1]}})"), R"({"ok":null})",
       {{"main", "booth:hello", nullptr}}},
      {"booth", parse(R"({"msg":{"kind":"ping","t0":12}})"), R"({"ok":null})",
       {{"main", "booth:ping", {{"t0", 12.0}}}}},
      {"booth", parse(R"({"msg":{"kind":"ping","t0":1.5e3}})"), R"({"ok":null})",
       {{"main", "booth:ping", {{"t0", 1500.0}}}}},
      {"booth", key_msg(" ", "Space"), R"({"ok":null})", {{"main", "booth:key", key_payload}}},
      // From the main window the call is refused before the command runs.
      {"main", parse(R"({"msg":{"kind":"hello"}})"), R"({"err":"Command booth_send not allowed by ACL"})",
       {}},
      {"booth", parse(R"({"msg":{"kind":"Hello"}})"),
       R"({"err":"invalid args `msg` for command `booth_send`: unknown variant `Hello`"})", {}},
      {"booth", parse(R"({"msg":{"t0":1}})"),
       R"({"err":"invalid args `msg` for command `booth_send`: missing field `kind`"})", {}},
      {"booth", parse(R"({"msg":{"kind":"ping"}})"),
       R"({"err":"invalid args `msg` for command `booth_send`: missing field `t0`"})", {}},
      {"booth", parse(R"({"msg":{"kind":"ping","t0":"12"}})"),
       R"({"err":"invalid args `msg` for command `booth_send`: field `t0`: expected a number, found a string"})",
       {}},
      {"booth", parse(R"({"msg":{"kind":"key","key":"a","code":"KeyA","ctrl":false}})"),
       R"({"err":"invalid args `msg` for command `booth_send`: missing field `shift`"})", {}},
      {"booth", parse(R"({"msg":"hello"})"),
       R"({"err":"invalid args `msg` for command `booth_send`: expected an object, found a string"})",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + " " + c.args.dump());
    // A new harness for each case, so its event list holds what this one call emitted.
    InvokeHarness harness;
    EXPECT_EQ(reply_json(harness.invoke("booth_send", c.args, c.label)), parse(c.reply));
    const auto events = harness.emitter.events();
    EXPECT_EQ(events, c.events);
    for (const auto& event : events) {
      // One case sends t0 as 12, and it must leave as a floating-point number, which equality of
      // the values alone may not show.
      if (event.name == "booth:ping") EXPECT_TRUE(event.payload["t0"].is_number_float());
      // Comparing the dumped text also fixes the order in which the members are written.
      if (event.name == "booth:key") EXPECT_EQ(event.payload.dump(), key_payload.dump());
    }
  }
}

// A key is either one character, however many bytes it takes, or a name such as ArrowLeft: letters
// and digits, a capital first, at most 32 long. A code may be empty and otherwise follows the
// pattern of such names, so K with 32 e's, 33 characters, is refused.
TEST(BoothSend, KeysAndCodesMustLookLikeKeys) {
  struct Case {
    std::string key;
    std::string code;
    bool passes;
  };
  const Case cases[] = {
      {" ", "Space", true},
      {"é", "KeyE", true},
      {"+", "", true},
      {"ArrowLeft", "ArrowLeft", true},
      {"F11", "F11", true},
      {"Unidentified", "", true},
      {"🎬", "", true},
      {std::string(32, 'K'), "", true},
      {"", "KeyA", false},
      {"ab", "KeyA", false},
      {"Arrow-Left", "", false},
      {"Arrow Left", "", false},
      {std::string(33, 'K'), "", false},
      {"a", "keyA", false},
      {"a", "1Key", false},
      {"a", "K" + std::string(32, 'e'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " / " + c.code);
    InvokeHarness harness;
    const Json reply = reply_json(harness.invoke("booth_send", key_msg(c.key, c.code), "booth"));
    EXPECT_EQ(reply, parse(c.passes ? R"({"ok":null})" : kNotAKey));
    // A refused key must not reach the main window: no event at all.
    EXPECT_EQ(harness.emitter.events().size(), c.passes ? 1u : 0u);
  }
}

// The body on its own, without the shell's permission check in front of it.
TEST(BoothSend, TheBodyChecksTheSenderAndThePingTime) {
  // Calling booth_send directly skips the permission check that answers main in the table above,
  // so the body's own sender check is what refuses here.
  InvokeHarness harness;
  Invocation from_main;
  from_main.window_label = "main";
  CommandEnv main_env{harness.app(), from_main};
  EXPECT_EQ(booth_send(main_env, BoothHello{}).error(), error_invalid("booth window only"));
  // JSON text cannot carry these; a decoded value can.
  Invocation call;
  call.window_label = "booth";
  CommandEnv env{harness.app(), call};
  for (double t0 : {std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::quiet_NaN()}) {
    auto answer = booth_send(env, BoothPing{t0});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), error_invalid("t0: not a number"));
  }
  // This covers the refusals above: neither the wrong window nor the two bad times emitted
  // anything.
  EXPECT_TRUE(harness.emitter.events().empty());
}

TEST(BoothWindowCheck, OnlyTheExactLabelPasses) {
  EXPECT_TRUE(require_booth_window("booth"));
  // Near misses of the label: another case, one character more, one less, and none at all.
  for (const char* label : {"main", "Booth", "booth2", "boot", ""}) {
    EXPECT_EQ(require_booth_window(label).error(), error_invalid("booth window only")) << label;
  }
}

}  // namespace
}  // namespace dubdesk
