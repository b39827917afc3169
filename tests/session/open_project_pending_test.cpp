// A save that a crash left in session-pending.json, met by the next open.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "open_fixture.hpp"

namespace dubdesk {
namespace {

using namespace open_test;

// Covers the three outcomes for a pending save found by an open: it is applied and removed, set
// aside under a rejected name while the stored project opens unchanged, or left in place with the
// open failing because it could not be read. Each test plants session-pending.json in the
// fixture's folder, opens the project, then compares the reply with the files left behind.
constexpr std::string_view kPendingScript =
    R"({"title":"Film","lines":[{"id":"L1","text":"Hi","window":[0,10]}]})";

class PendingSave : public ::testing::Test {
 protected:
  // The empty picture.mp4 spares each open a clock render. No edit.json is written, so the
  // revision starts at 0.
  PendingSave() {
    f.write("project.json", R"({"title":"Film"})");
    f.write("script.json", kPendingScript);
    f.write("picture.mp4", "");
  }

  // Returns the contents of the rejected files, not their names, so a test can tell that nothing
  // was lost. Directory order is unspecified, so callers sort before comparing.
  std::vector<std::string> rejected() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(f.folder)) {
      const std::string name = entry.path().filename();
      if (name.starts_with("session-pending-") && name.ends_with(".rejected.json")) {
        names.push_back(read_bytes(entry.path()));
      }
    }
    return names;
  }

  OpenFixture f;
};

TEST_F(PendingSave, AnInterruptedSaveIsFinishedBeforeTheRead) {
  struct Case {
    std::string edit;  // "" for no edit.json
    std::string pending;
    int rev;
  };
  // A pending save without a rev takes the stored revision plus one: no edit.json counts as 0 and
  // gives 1, and 4 gives 5. One that carries its own rev keeps it, so 9 wins over 4.
  const std::vector<Case> cases = {
      {"", R"({"state":{"lines":{"L1":{"status":"retake"}}}})", 1},
      {R"({"rev":4})", R"({"state":{"lines":{"L1":{"status":"retake"}}}})", 5},
      {R"({"rev":4})", R"({"state":{"lines":{"L1":{"status":"retake"}}},"rev":9})", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pending);
    // The cases share one folder, so the revision left by the previous case must go first.
    fs::remove(f.folder / "edit.json");
    if (!c.edit.empty()) f.write("edit.json", c.edit);
    f.write("session-pending.json", c.pending);
    const Json reply = f.open();
    ASSERT_TRUE(reply.contains("ok")) << compact(reply);
    EXPECT_EQ(reply["ok"]["rev"], c.rev);
    EXPECT_EQ(compact(reply["ok"]["state"]["lines"]), R"({"L1":{"status":"retake"}})");
    EXPECT_FALSE(fs::exists(f.folder / "session-pending.json"));
    EXPECT_TRUE(rejected().empty());
  }
}

TEST_F(PendingSave, UnusablePendingSavesAreSetAsideNotDeleted) {
  const std::vector<std::string> pendings = {
      "{\"state\":",                                          // not JSON
      R"({"state":{"lines":{"L1":{"star":"L2-t1.wav"}}}})",   // a take of another line
      R"({"script":{"lines":[{"id":""}]},"rev":2})",          // a script breaking its rules
  };
  for (std::size_t i = 0; i < pendings.size(); ++i) {
    SCOPED_TRACE(pendings[i]);
    f.write("session-pending.json", pendings[i]);
    const Json reply = f.open();
    ASSERT_TRUE(reply.contains("ok")) << compact(reply);
    EXPECT_EQ(compact(reply["ok"]["script"]), kPendingScript);
    EXPECT_EQ(reply["ok"]["rev"], 0);
    EXPECT_FALSE(fs::exists(f.folder / "session-pending.json"));
    EXPECT_FALSE(fs::exists(f.folder / "session.json"));
    // Each is kept whole under a name of its own, even within one second.
    auto kept = rejected();
    std::sort(kept.begin(), kept.end());
    // Rejected files pile up over the loop, so after pass i the folder must hold the first i + 1
    // texts, byte for byte.
    std::vector<std::string> expected(pendings.begin(), pendings.begin() + i + 1);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
  }
}

TEST_F(PendingSave, APendingSaveThatCannotBeReadStaysAndFailsTheOpen) {
  // A folder in its place reads as an I/O failure, as a failing disk would.
  fs::create_directories(f.folder / "session-pending.json");
  const Json reply = f.open();
  ASSERT_TRUE(reply.contains("err")) << compact(reply);
  EXPECT_EQ(reply["err"]["code"], "project.recovery");
  EXPECT_NE(reply["err"]["params"]["detail"].get<std::string>().find("file.unreadable"),
            std::string::npos);
  EXPECT_TRUE(fs::is_directory(f.folder / "session-pending.json"));
  EXPECT_TRUE(rejected().empty());
}

}  // namespace
}  // namespace dubdesk
