// take_qc: a stored take measured again, its figures written into session.json.
#include <gtest/gtest.h>

#include "core/files.hpp"
#include "support/invoke_harness.hpp"
#include "take_store_fixture.hpp"

namespace dubdesk {
namespace {

// The steps share one project folder, and each builds on the session.json left before it. The
// reply's figures must be the very ones stored under the take's `qc`.
TEST(TakeQc, MeasuresAgainAndKeepsOneRecord) {
  takes_test::Project project;
  testing::InvokeHarness harness;
  harness.state().manage(project.studio);
  project.temp.write(project.takes() / "L1-t1.wav", takes_test::take_wav(4800));
  project.temp.write(project.takes() / "notes.txt", "x");
  const Json args = {{"id", "film-1"}, {"file", "L1-t1.wav"}};

  const Json first = testing::reply_json(harness.invoke("take_qc", args));
  ASSERT_TRUE(first.contains("ok")) << first.dump();
  EXPECT_EQ(first["ok"]["v"], 3);
  EXPECT_TRUE(first["ok"].contains("floor"));
  // Reads the file again on each call, so a check sees what is on disk at that moment.
  const auto session = [&] { return read_json_file(project.folder() / "session.json").value(); };
  EXPECT_EQ(session(), Json({{"takes", {{"L1-t1.wav", {{"qc", first["ok"]}}}}}}));

  // An older record is replaced in place: `lines` and `rating` survive, and the order of the
  // members stays the same.
  project.temp.write(project.folder() / "session.json",
                     R"({"lines":{},"takes":{"L1-t1.wav":{"rating":2,"qc":{"v":1}}}})");
  EXPECT_EQ(testing::reply_json(harness.invoke("take_qc", args)), first);
  EXPECT_EQ(session()->dump(),
            R"({"lines":{},"takes":{"L1-t1.wav":{"rating":2,"qc":)" + first["ok"].dump() + "}}}");

  // notes.txt exists but is not a take, and is answered like a file that is absent.
  for (const char* file : {"notes.txt", "L1-t2.wav"}) {
    EXPECT_EQ(testing::reply_json(harness.invoke("take_qc", {{"id", "film-1"}, {"file", file}})),
              Json({{"err", serialize_app_error(
                                error_new(ErrorCode::TakeMissing).with_string("take", file))}}));
  }
  // The name is that of a take, but four bytes hold no readable audio, so the error differs from a
  // missing take.
  project.temp.write(project.takes() / "L1-t3.wav", "RIFF");
  EXPECT_EQ(testing::reply_json(harness.invoke("take_qc", {{"id", "film-1"}, {"file", "L1-t3.wav"}})),
            Json({{"err", serialize_app_error(
                              error_new(ErrorCode::TakeUnreadable).with_string("take", "L1-t3.wav"))}}));
  // A session whose root is not an object is refused and left untouched rather than overwritten.
  project.temp.write(project.folder() / "session.json", "[1]");
  EXPECT_EQ(testing::reply_json(harness.invoke("take_qc", args))["err"]["code"], "file.corrupt");
  EXPECT_EQ(session()->dump(), "[1]");
}

}  // namespace
}  // namespace dubdesk
