// The light commands answered by the dispatcher itself: take_start and update_state.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/commands.hpp"
#include "core/json/reader.hpp"
#include "library/studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/temp_folder.hpp"
#include "update/feed.hpp"
#include "update/updates.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

using testing::call_entry;
using testing::InvokeHarness;
using testing::reply_json;

TEST(TakeStart, CaptureAndParentMustBeLowerCaseUuids) {
  const std::string good = "0f8fad5b-d9cb-469f-a165-70867728950e";
  // The same answer is expected whether capture or parent is malformed.
  const std::string refused =
      R"({"err":{"code":"request.invalid","params":{"detail":"capture: not a UUID"}}})";
  struct Case {
    Json args;
    std::string reply;
  };
  // The first three rows show that parent may be absent, null or a UUID. Upper-case digits and a
  // trailing space are refused, so the text is neither folded nor trimmed. In the last row the
  // parent has the wrong type and fails while it is decoded, before the body runs, which
  // call_entry reports under "refused" and not "err".
  const Case cases[] = {
      {{{"capture", good}}, R"({"ok":null})"},
      {{{"capture", good}, {"parent", nullptr}}, R"({"ok":null})"},
      {{{"capture", good}, {"parent", good}}, R"({"ok":null})"},
      {{{"capture", good}, {"parent", "not-a-uuid"}}, refused},
      {{{"capture", "0F8FAD5B-D9CB-469F-A165-70867728950E"}}, refused},
      {{{"capture", good + " "}}, refused},
      {{{"capture", ""}, {"parent", good}}, refused},
      {{{"capture", good}, {"parent", 5}},
       R"({"refused":"invalid args `parent` for command `take_start`: expected a string, found the number 5"})"},
  };
  // No window may call it, so its body is reached past the permission check.
  InvokeHarness harness;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(call_entry(app_command_table(), harness.app(), "take_start", c.args), parse(c.reply));
  }
  // The capture accepted above is refused here, because this call goes through the window's
  // permission check.
  EXPECT_EQ(reply_json(harness.invoke("take_start", {{"capture", good}})),
            parse(R"({"err":"Command take_start not allowed by ACL"})"));
}

class UpdateState : public ::testing::Test {
 protected:
  // The test keeps its own pointer to the registered Updates, so it can change what the command
  // will read. Studio gets the path of a settings file that does not exist until a test writes it.
  void SetUp() override {
    harness.state().manage(updates);
    harness.state().manage(std::make_shared<Studio>(settings, folder.path(),
                                                    Result<std::filesystem::path>("/ffmpeg"),
                                                    std::nullopt));
  }
  // The order of these members matters: settings is built from folder, and the harness, declared
  // last, is destroyed before the folder.
  testing::TempFolder folder;
  std::filesystem::path settings = folder / "settings.json";
  std::shared_ptr<Updates> updates = std::make_shared<Updates>();
  InvokeHarness harness;
};

TEST_F(UpdateState, FeedFollowsTheSettingsAddress) {
  struct Case {
    const char* settings;  // null: no settings.json
    bool feed;
  };
  // A missing file, broken JSON, a document that is not an object or an address that is not a
  // string all fall back to the built-in feed. An address that is a string replaces it, so a blank
  // or unusable one leaves no feed. Spaces around the address are trimmed first.
  const Case cases[] = {
      {nullptr, true},                                            // the built-in feed
      {"not json", true},                                         //
      {"[]", true},                                               //
      {R"({"updateFeed": 5})", true},                             //
      {R"({"updateFeed": "  https://feeds.example/a.json "})", true},
      {R"({"updateFeed": "   "})", false},                        // switched off
      {R"({"updateFeed": ""})", false},                           //
      {R"({"updateFeed": "http://feeds.example/a.json"})", false},  // not encrypted
      {R"({"updateFeed": "feeds.example/a.json"})", false},         // no scheme
      {R"({"updateFeed": "https://"})", false},                     // no host
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings ? c.settings : "no file");
    // Each case starts without the file; removing one that is not there is no error. The harness
    // stays the same, so the answers also show that the settings are read again on each call.
    std::filesystem::remove(settings);
    if (c.settings) folder.write(settings, c.settings);
    Json expected = Json::object();
    expected["ok"] = {{"feed", c.feed}, {"found", nullptr}};
    EXPECT_EQ(reply_json(harness.invoke("update_state")), expected);
  }
}

TEST_F(UpdateState, FoundShowsTheHeldUpdate) {
  {
    // The braces release the lock before the command is invoked, because the command needs the
    // same lock to read the held update.
    auto held = updates->held.lock();
    (*held)->found = FoundUpdate{"1.2.0", 1700000000123,
                                 parse(R"({"notes_i18n": {"en": " Fixes \n", "uk": 3}})"),
                                 "https://x/y", "sig"};
  }
  // The English note is trimmed to "Fixes", and the Ukrainian one, a number, becomes an empty
  // text. No file is held yet, so ready is false.
  EXPECT_EQ(reply_json(harness.invoke("update_state")),
            parse(R"({"ok":{"feed":true,"found":{"version":"1.2.0","notes":{"uk":"","en":"Fixes"},
                  "date":1700000000123,"ready":false}}})"));
  {
    auto held = updates->held.lock();
    (*held)->found->date_ms.reset();
    (*held)->found->document = Json::object();
    (*held)->file = "/nowhere/release.tar.gz";
  }
  // With no notes in the document both languages are still present, but empty. ready turns true
  // because a file path is set, although nothing exists at that path.
  EXPECT_EQ(reply_json(harness.invoke("update_state")),
            parse(R"({"ok":{"feed":true,"found":{"version":"1.2.0","notes":{"uk":"","en":""},
                  "date":null,"ready":true}}})"));
}

TEST_F(UpdateState, APoisonedLockIsReported) {
  try {
    // The exception leaves this scope while the lock is held, and that is what poisons it.
    // Catching it outside lets the test go on to see how the command reports the lock.
    auto held = updates->held.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(reply_json(harness.invoke("update_state")),
            parse(R"({"err":{"code":"internal","params":{"detail":"poisoned lock: another task failed inside"}}})"));
}

}  // namespace
}  // namespace dubdesk
