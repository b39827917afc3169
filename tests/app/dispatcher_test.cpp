// The dispatcher as the shell reaches it: name matching, the order of refusals, where
// bodies run, and replies that settle once whatever the body does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/command_names.hpp"
#include "app/commands.hpp"
#include "core/guarded.hpp"
#include "core/json/reader.hpp"
#include "support/captured_diagnostics.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

using testing::InvokeHarness;
using testing::reply_json;
using testing::ShellCall;

// A well-formed lower-case UUID, so that take_start is refused for the window that calls it and
// not for a malformed capture.
constexpr const char* kCapture = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(Dispatcher, RefusalsComeInTheShellsOrder) {
  struct Case {
    std::string name;
    std::string label;
    std::string args;
    std::string reply;
  };
  const std::string missing_id =
      "invalid args `id` for command `delete_project`: command delete_project missing required "
      "key id";
  // Several rows break more than one rule, and the reply shows which rule is checked first. For
  // example, delete_project from "booth" with {} also lacks its id, yet the answer is the
  // permission one. Window labels are compared exactly, so "Main" is not "main".
  const Case cases[] = {
      // The window's permission comes before the arguments.
      {"booth_send", "main", "{}", R"({"err":"Command booth_send not allowed by ACL"})"},
      {"booth_window", "main", "{}", R"({"err":"Command booth_window not allowed by ACL"})"},
      {"delete_project", "booth", "{}", R"({"err":"Command delete_project not allowed by ACL"})"},
      {"delete_project", "Main", "{}", R"({"err":"Command delete_project not allowed by ACL"})"},
      // The recorder's start mark is granted to no window.
      {"take_start", "main", "{}", R"({"err":"Command take_start not allowed by ACL"})"},
      {"take_start", "booth", std::string(R"({"capture":")") + kCapture + R"("})",
       R"({"err":"Command take_start not allowed by ACL"})"},
      // A name outside the set is not found, from any window.
      {"Fonts", "main", "{}", R"({"err":"Command Fonts not found"})"},
      {"font", "main", "{}", R"({"err":"Command font not found"})"},
      {"font", "booth", "{}", R"({"err":"Command font not found"})"},
      {"telemetry_consent_x", "main", "{}", R"({"err":"Command telemetry_consent_x not found"})"},
      {std::string(25, 'a'), "main", "{}",
       R"({"err":"Command )" + std::string(25, 'a') + R"( not found"})"},
      {"delete_project", "main", "{}", R"({"err":")" + missing_id + R"("})"},
      {"delete_project", "main", R"({"id":null})",
       R"({"err":"invalid args `id` for command `delete_project`: expected a string, found null"})"},
      // The shortest name of the set reaches its command, which finds no font store here.
      {"fonts", "main", "{}", R"({"err":"state not managed for field `fonts` on command `fonts`"})"},
  };
  // No table is passed, so the application's own commands answer. No state is registered either,
  // which is what the fonts row depends on.
  InvokeHarness harness;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " from " + c.label);
    EXPECT_EQ(reply_json(harness.invoke(c.name, parse(c.args), c.label)), parse(c.reply));
  }
}

TEST(Dispatcher, NameMatchingIsExactAndBySet) {
  // A set drops duplicates, so equal sizes mean that no name is listed twice.
  EXPECT_EQ(kCommandNames.size(), std::set<std::string_view>(kCommandNames.begin(),
                                                              kCommandNames.end()).size());
  for (std::size_t i = 0; i < kCommandNames.size(); ++i) {
    // The index is the name's position in kCommandNames, so each name has to lead back to its own
    // place.
    EXPECT_EQ(command_index(kCommandNames[i]), i) << kCommandNames[i];
    std::string longer(kCommandNames[i]);
    longer += '_';
    EXPECT_FALSE(command_index(longer)) << longer;
    // One character more or less must not match. This also forbids adding a name that equals
    // another name without its last character, or another name followed by an underscore.
    EXPECT_FALSE(command_index(kCommandNames[i].substr(0, kCommandNames[i].size() - 1)));
  }
  EXPECT_FALSE(command_index(""));
  EXPECT_FALSE(command_index("TAKE_START"));
  // The explicit length 6 keeps the zero byte in the view. A lookup that stopped at the zero byte,
  // as C strings do, would wrongly find "fonts".
  EXPECT_FALSE(command_index(std::string_view("fonts\0", 6)));
}

// Every name of the set has one entry; light or blocking as the manifest says
// (command_manifest_test.cpp checks the kinds against it).
TEST(Dispatcher, EveryNameHasOneEntry) {
  // The count is fixed on purpose: adding or removing a command means changing this number too.
  ASSERT_EQ(kCommandNames.size(), 119u);
  const CommandTable& table = app_command_table();
  // Equal sizes, every entry's name in the set, and every name of the set with an entry together
  // make the match one to one. Either loop alone would let a name slip through.
  EXPECT_EQ(table.entries().size(), kCommandNames.size());
  for (const auto& entry : table.entries()) EXPECT_TRUE(command_index(entry.name)) << entry.name;
  for (auto name : kCommandNames) EXPECT_NE(table.find(name), nullptr) << name;
}

// Counts arrivals and lets everyone go once `expected` have arrived, or after a timeout.
class Rendezvous {
 public:
  explicit Rendezvous(int expected) : expected_(expected) {}
  // Returns true once the expected number of callers are inside, false if ten seconds pass first.
  // Each arrival is counted under the mutex and wakes the others to check the count again; the
  // last one finds the condition already met and does not sleep. The count is never reset, so an
  // object serves for one meeting only.
  bool arrive_and_wait() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return arrived_ >= expected_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  const int expected_;
};

TEST(Dispatcher, BlockingBodiesRunAtTheSameTime) {
  // All six bodies must be inside the rendezvous at once. If fewer could run together, the first
  // ones would time out and answer with an error, so the test fails and does not hang.
  constexpr int kCalls = 6;
  Rendezvous all(kCalls);
  CommandTable table;
  table.blocking(
      "open_project",
      [&](CommandEnv&, std::string id) -> Result<Json> {
        if (!all.arrive_and_wait()) return Unexpected(error_internal("ran one after another"));
        return Json(id);
      },
      Arg<std::string>{"id"});
  InvokeHarness harness(&table);
  std::vector<std::future<Reply>> replies;
  for (int i = 0; i < kCalls; ++i) {
    // A promise cannot be copied, so the callback shares ownership of it. That also keeps it alive
    // after this pass of the loop ends, until the reply arrives.
    auto promise = std::make_shared<std::promise<Reply>>();
    replies.push_back(promise->get_future());
    Json args = Json::object();
    args["id"] = std::to_string(i);
    // start is used because the calls must overlap; waiting for each reply before the next call
    // would leave every body alone in the rendezvous.
    harness.start(ShellCall{"open_project", args}, [promise](Reply r) { promise->set_value(r); });
  }
  // Replies are matched to calls by index, so the order in which the bodies finish does not
  // matter.
  for (int i = 0; i < kCalls; ++i) {
    Json expected = Json::object();
    expected["ok"] = std::to_string(i);
    EXPECT_EQ(reply_json(replies[i].get()), expected);
  }
}

TEST(Dispatcher, LightCommandsDoNotWaitForBlockingBodies) {
  std::promise<void> released;
  auto release = released.get_future().share();
  CommandTable table;
  table.blocking("open_project", [&](CommandEnv&) -> Result<Json> {
    // The wait is bounded, so a light command stuck behind this body shows up as an error reply
    // and not as a deadlock.
    if (release.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      return Unexpected(error_internal("never released"));
    }
    return Json("done");
  });
  table.light("library_snapshot", [&](CommandEnv&) -> Result<Json> {
    // A promise can be fulfilled only once, so this command may be called once in this test.
    released.set_value();
    return Json("released");
  });
  InvokeHarness harness(&table);
  auto blocked = std::make_shared<std::promise<Reply>>();
  auto blocked_reply = blocked->get_future();
  // Started before the light command, whose body is the only thing that can release it.
  harness.start(ShellCall{"open_project"}, [blocked](Reply r) { blocked->set_value(r); });
  EXPECT_EQ(reply_json(harness.invoke("library_snapshot")), parse(R"({"ok":"released"})"));
  EXPECT_EQ(reply_json(blocked_reply.get()), parse(R"({"ok":"done"})"));
}

TEST(Dispatcher, LightCommandsRunAndAnswerInArrivalOrder) {
  constexpr int kCalls = 300;
  InvokeHarness harness;
  std::mutex mutex;
  std::vector<int> answered;
  std::promise<void> all_done;
  for (int i = 0; i < kCalls; ++i) {
    // Each message carries its call number in t0, which later shows the order in which the bodies
    // ran.
    Json args = parse(R"({"msg":{"kind":"ping"}})");
    args["msg"]["t0"] = i;
    // i is captured by value because the loop moves on before the reply comes. A failed call is
    // recorded as -1, so it spoils the comparison with in_order.
    harness.start(ShellCall{"booth_send", args, std::nullopt, {}, "booth"}, [&, i](Reply r) {
      std::lock_guard lock(mutex);
      answered.push_back(r.kind == Reply::Kind::Ok ? i : -1);
      if (answered.size() == static_cast<std::size_t>(kCalls)) all_done.set_value();
    });
  }
  // The last reply fulfils the promise after its entry is added, so answered can be read below
  // without the mutex.
  ASSERT_EQ(all_done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  std::vector<int> in_order(kCalls);
  for (int i = 0; i < kCalls; ++i) in_order[i] = i;
  EXPECT_EQ(answered, in_order);
  std::vector<int> emitted;
  for (const auto& event : harness.emitter.events()) {
    // The event's payload is the message itself, so t0 is found at its top level.
    emitted.push_back(static_cast<int>(event.payload.at("t0").get<double>()));
  }
  EXPECT_EQ(emitted, in_order);
}

TEST(Dispatcher, AnEscapingExceptionAnswersInternalAndTheNextCallRuns) {
  std::atomic<int> calls = 0;
  Guarded<int> shared(0);
  // Both commands that use this body count in the same variable, since the lambda holds it by
  // reference. The first call after a reset throws and the next one answers.
  auto body = [&](CommandEnv&) -> Result<Json> {
    if (calls.fetch_add(1) == 0) throw std::runtime_error("boom");
    return Json("fine");
  };
  CommandTable table;
  table.blocking("open_project", body);
  table.light("library_snapshot", body);
  // A body that fails inside a lock leaves that lock poisoned for every later holder.
  table.blocking("save_edit", [&](CommandEnv&) -> Result<Json> {
    auto value = shared.lock();
    if (!value) return Unexpected(value.error());
    // The first call raises the value from 0 to 1 and throws while the lock is held. The thrown
    // int carries no text, so the reply ends at "panicked" without a colon and detail.
    if (++**value == 1) throw 7;
    return Json(**value);
  });
  InvokeHarness harness(&table);
  testing::CapturedDiagnostics log;
  struct Case {
    const char* name;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"open_project",
       R"({"err":{"code":"internal","params":{"detail":"command open_project panicked: boom"}}})",
       R"({"ok":"fine"})"},
      {"library_snapshot",
       R"({"err":{"code":"internal","params":{"detail":"command library_snapshot panicked: boom"}}})",
       R"({"ok":"fine"})"},
      {"save_edit",
       R"({"err":{"code":"internal","params":{"detail":"command save_edit panicked"}}})",
       R"({"err":{"code":"internal","params":{"detail":"poisoned lock"}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset the library_snapshot case would start at a count of 2 and its first call
    // would not throw.
    calls = 0;
    EXPECT_EQ(reply_json(harness.invoke(c.name)), parse(c.first));
    EXPECT_EQ(reply_json(harness.invoke(c.name)), parse(c.second));
  }
  // Each escape is in the diagnostics log, the answers that are plain failures are not.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "dubdesk::app error: command open_project panicked: boom",
                             "dubdesk::app error: command library_snapshot panicked: boom",
                             "dubdesk::app error: command save_edit panicked"}));
}

TEST(Dispatcher, AResultThatIsNoJsonTextFailsWithATextAndSettlesOnce) {
  CommandTable table;
  table.blocking("open_project", [](CommandEnv& env) -> Result<Json> {
    env.call.reply->settle(Reply::ok(Json("early")));  // a second settle is not delivered
    // The byte 0xff cannot occur in UTF-8, so this result has no JSON text. The early reply has
    // already settled the call, so this failure never reaches the caller.
    return Json(std::string("\xff"));
  });
  // 0xc3 opens a two-byte UTF-8 character whose second byte is missing. Nothing settles this call
  // early, so here the failure itself is delivered.
  table.light("fonts", [](CommandEnv&) -> Result<Json> { return Json(std::string("ok\xc3")); });
  InvokeHarness harness(&table);
  EXPECT_EQ(reply_json(harness.invoke("open_project")), parse(R"({"ok":"early"})"));
  Reply invalid = harness.invoke("fonts");
  EXPECT_EQ(invalid.kind, Reply::Kind::Err);
  ASSERT_TRUE(invalid.value.is_string());
  // Only a non-empty text is required; its wording is left open.
  EXPECT_FALSE(invalid.value.get<std::string>().empty());
}

TEST(Dispatcher, ANameOfTheSetWithoutABodyAnswersAtOnce) {
  CommandTable empty;
  // Passing an empty table differs from passing none: the name is still known and permitted, but
  // no entry answers it.
  InvokeHarness harness(&empty);
  EXPECT_EQ(reply_json(harness.invoke("export_mix")),
            parse(R"({"err":{"code":"internal","params":{"detail":"not available in this build"}}})"));
}

TEST(Dispatcher, AReplyDroppedUnsettledAnswersInternal) {
  // The inner braces end the PendingReply's life with no settle, and its destructor delivers the
  // error. Without that a caller would wait forever.
  std::promise<Reply> delivered;
  { PendingReply reply([&](Reply r) { delivered.set_value(r); }); }
  EXPECT_EQ(reply_json(delivered.get_future().get()),
            parse(R"({"err":{"code":"internal","params":{"detail":"the command ended without an answer"}}})"));
}

}  // namespace
}  // namespace dubdesk
