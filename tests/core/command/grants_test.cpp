/*
 * Checks the table of which window may call which command, as command_grants gives it, against the
 * manifest and against answers written out here. check_access takes a command and a window label
 * and answers allowed, not allowed or unknown. Two further tests walk the manifest and the table
 * themselves, so a grant too many is noticed as well as a missing one. The last test covers the
 * text of a refusal.
 */
#include "core/command/grants.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/command/manifest.hpp"

namespace dubdesk {
namespace {

const Grants& product_grants() { return command_grants(); }

TEST(Grants, EachWindowMayCallOnlyWhatTheManifestGrantsIt) {
  struct Case {
    std::string command;
    std::string label;
    Access expected;
  };
  // Unknown is for a command name the table lacks, matched with its case, so Audio_open is
  // unknown. take_start is listed with no window and is therefore not allowed rather than unknown.
  const std::vector<Case> cases = {
      {"audio_open", "main", Access::Allowed},
      {"save_edit", "main", Access::Allowed},
      {"save_take", "main", Access::Allowed},
      {"audio_open", "booth", Access::NotAllowed},
      {"save_edit", "booth", Access::NotAllowed},
      {"booth_send", "booth", Access::Allowed},
      {"booth_window", "booth", Access::Allowed},
      {"booth_send", "main", Access::NotAllowed},
      {"booth_window", "main", Access::NotAllowed},
      {"shell:event:listen", "booth", Access::Allowed},
      {"shell:event:unlisten", "main", Access::Allowed},
      {"shell:event:emit_to", "main", Access::Allowed},
      {"shell:event:emit_to", "booth", Access::NotAllowed},
      {"shell:webview:create_window", "main", Access::Allowed},
      {"shell:webview:create_window", "booth", Access::NotAllowed},
      {"shell:window:set_size", "booth", Access::NotAllowed},
      {"audio_open", "other", Access::NotAllowed},   // a window the manifest never names
      {"audio_open", "", Access::NotAllowed},
      // The recorder's start mark is answered inside the dispatcher; no page may call it.
      {"take_start", "main", Access::NotAllowed},
      {"take_start", "booth", Access::NotAllowed},
      {"nope", "main", Access::Unknown},
      {"Audio_open", "main", Access::Unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_access(product_grants(), c.command, c.label), c.expected)
        << c.command << " from " << c.label;
  }
}

// Every command of the set to the main window alone, but the booth's own two (the booth
// window's) and the recorder's start mark (no window's).
TEST(Grants, EveryCommandGoesToTheMainWindowButTheBoothsAndTheStartMark) {
  // A command added to or removed from the manifest fails here until this number is changed with
  // it.
  ASSERT_EQ(kManifestCommands.size(), 119u);
  for (const ManifestCommand& command : kManifestCommands) {
    const auto it = product_grants().find(command.name);
    ASSERT_NE(it, product_grants().end()) << command.name;
    std::vector<std::string> expected = {"main"};
    if (command.name == "booth_send" || command.name == "booth_window") expected = {"booth"};
    if (command.name == "take_start") expected = {};
    // The whole list is compared, so a second window beside the expected one fails too.
    EXPECT_EQ(it->second, expected) << command.name;
  }
}

// Collects the booth's grants from the table's side, which also takes in the shell:event entries
// that the walk over kManifestCommands does not cover.
TEST(Grants, TheBoothIsGrantedItsTwoCommandsAndEventListeningOnly) {
  std::set<std::string> booth;
  for (const auto& [command, windows] : product_grants()) {
    for (const std::string& label : windows) {
      EXPECT_TRUE(label == "main" || label == "booth") << command << ": " << label;
      if (label == "booth") booth.insert(command);
    }
  }
  EXPECT_EQ(booth, (std::set<std::string>{"booth_send", "booth_window", "shell:event:listen",
                                          "shell:event:unlisten"}));
}

TEST(Grants, RefusalsNameTheCommand) {
  EXPECT_EQ(access_refusal(Access::NotAllowed, "audio_open"),
            "Command audio_open not allowed by ACL");
  EXPECT_EQ(access_refusal(Access::Unknown, "nope"), "Command nope not found");
}

}  // namespace
}  // namespace dubdesk
