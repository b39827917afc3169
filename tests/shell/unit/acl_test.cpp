/*
 * Checks which commands the product's windows may call, using the grants built from the product's
 * own assets rather than a list made up here. One test asks check_access about single pairs of
 * command and window, the next walks the whole grant table from the booth's side, and the last
 * pins the texts of a refusal. A changed grant can therefore fail here although no code changed.
 */
#include "shell/acl.hpp"

#include <gtest/gtest.h>

#include <set>

#include "shell/context.hpp"

namespace dubdesk {
namespace {

const Grants& product_grants() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // across tests.
  static const AppContext context = *build_context(product_assets());
  return context.grants;
}

TEST(Acl, EachWindowMayCallOnlyWhatItsCapabilityGrants) {
  struct Case {
    std::string command;
    std::string label;
    Access expected;
  };
  // NotAllowed is for a command that is known but not granted to the window, Unknown for a name
  // the grants do not hold. So audio_open from the booth gives NotAllowed, while Audio_open gives
  // Unknown even from main, because case counts.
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
      {"audio_open", "other", Access::NotAllowed},   // a window no capability names
      {"audio_open", "", Access::NotAllowed},
      {"take_start", "main", Access::Unknown},       // in no permission file
      {"nope", "main", Access::Unknown},
      {"Audio_open", "main", Access::Unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_access(product_grants(), c.command, c.label), c.expected)
        << c.command << " from " << c.label;
  }
}

TEST(Acl, TheBoothIsGrantedItsTwoCommandsAndEventListeningOnly) {
  std::set<std::string> booth;
  for (const auto& [command, windows] : product_grants()) {
    for (const std::string& label : windows) {
      EXPECT_TRUE(label == "main" || label == "booth") << command << ": " << label;
      if (label == "booth") booth.insert(command);
    }
  }
  // Comparing whole sets makes an extra grant fail as well as a missing one.
  EXPECT_EQ(booth, (std::set<std::string>{"booth_send", "booth_window", "shell:event:listen",
                                          "shell:event:unlisten"}));
}

TEST(Acl, RefusalsNameTheCommand) {
  EXPECT_EQ(access_refusal(Access::NotAllowed, "audio_open"),
            "Command audio_open not allowed by ACL");
  EXPECT_EQ(access_refusal(Access::Unknown, "nope"), "Command nope not found");
}

}  // namespace
}  // namespace dubdesk
