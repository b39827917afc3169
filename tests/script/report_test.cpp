// The line report as session_report answers it, built from real project files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/json/reader.hpp"
#include "library/studio.hpp"
#include "script/report_commands.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/temp_folder.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {
namespace fs = std::filesystem;
using testing::InvokeHarness;
using testing::reply_json;

// Runs the session_report command through an invoke harness, over a project folder whose files
// each test writes itself. The fixture registers the command, gives the harness a studio on the
// temporary folder and writes the record of project p1, so a test starts from a known project
// without script, session or takes. A test then writes those files, calls report() and compares
// the whole reply with rows built by row(), or checks the error in it.
class SessionReport : public ::testing::Test {
 protected:
  SessionReport() {
    register_report_commands(table);
    harness.state().manage(testing::folder_studio(folder.path()));
    testing::write_project_record(folder.path(), "p1");
  }

  Json report(std::string id = "p1") {
    return reply_json(harness.invoke("session_report", {{"id", id}}));
  }

  // Members are built in this order: the folder before the path taken from it, the table before
  // the harness that gets its address. They are destroyed in reverse, so the harness is gone
  // before the table.
  testing::TempFolder folder;
  fs::path project = folder / "library" / "p1";
  CommandTable table;
  InvokeHarness harness{&table};
};

// The counts are matched to the keys by position, so an expected row must list them in the order
// of the keys array.
Json row(const char* kind, const char* actor, Json roles, std::array<int, 8> counts) {
  Json value{{"kind", kind}, {"actor", actor}, {"roles", std::move(roles)}};
  const char* keys[] = {"lines", "done", "left", "todo", "recorded", "review", "retake", "stale"};
  for (std::size_t i = 0; i < counts.size(); ++i) value[keys[i]] = counts[i];
  return value;
}

// The ids 1, "1" and 1.0 name three different roles, and the second r2 is ignored: L2 and L11
// count for Boris. Actors are trimmed but compared with case, so " Kim " joins Kim while kim gets
// its own row. L8 is cut and drops out, so twelve lines give a total of 11; the null cut of L9
// leaves it in.
TEST_F(SessionReport, GroupsCountsAndStaleApprovals) {
  // "abc" has the key e71fa2190541574b; 0123456789abcdef is the key of some older text.
  folder.write(project / "script.json", R"({"title":"T",
    "roles":[
      {"id":"r1","name":"Anna","actor":" Kim "},
      {"id":"r2","name":"Boris","actor":"Kim"},
      {"id":"r3","name":"Cara","actor":"kim"},
      {"id":1,"name":"=Dan","actor":"  "},
      {"id":"1","name":"=Dan"},
      {"id":1.0,"name":"Eve","actor":"Lee"},
      {"id":"r2","name":"Shadowed","actor":"Other"}],
    "lines":[
      {"id":"L1","roleId":"r1","text":"one"},
      {"id":"L2","roleId":"r2","text":"two"},
      {"id":"L3","roleId":"r3","text":"  abc "},
      {"id":"L4","roleId":1,"text":"abc"},
      {"id":"L5","roleId":"1","text":"changed"},
      {"id":"L6","roleId":1.0,"text":"abc"},
      {"id":"L7","roleId":null,"text":"x"},
      {"id":"L8","text":"cut away","cut":3},
      {"id":"L9","roleId":"zz","text":"y","cut":null},
      {"id":"L10","roleId":"r1","text":"Hello there","short":"abc"},
      {"id":"L11","roleId":"r2","text":"z"},
      {"id":"L12","roleId":"r1","text":"abc","short":""}]})");
  // L3 matches the key of "abc" once its text is trimmed, L10 through its short text, and L12
  // through its full text because its short one is empty. L6 carries the key of another text, and
  // L4 approves a take that is not its star, so both count as stale. L11 has an entry without a
  // status, so its take file decides.
  folder.write(project / "session.json", R"({
    "lines":{
      "L2":{"status":"review"},
      "L3":{"status":"approved","star":"L3-t1.wav","approved":"L3-t1.wav"},
      "L4":{"status":"approved","star":"L4-t2.wav","approved":"L4-t1.wav"},
      "L5":{"status":"approved","star":"L5-t1.wav","approved":"L5-t1.wav"},
      "L6":{"status":"approved","star":"L6-t1.wav","approved":"L6-t1.wav"},
      "L7":{"status":"retake"},
      "L10":{"status":"approved","star":"L10-t1.wav","approved":"L10-t1.wav"},
      "L11":{"short":false},
      "L12":{"status":"approved","star":"L12-t1.wav","approved":"L12-t1.wav"}},
    "takes":{
      "L3-t1.wav":{"textKey":"e71fa2190541574b"},
      "L5-t1.wav":{"textKey":"cbf29ce484222325"},
      "L6-t1.wav":{"textKey":"0123456789abcdef"},
      "L10-t1.wav":{"textKey":"e71fa2190541574b","variant":"short"},
      "L12-t1.wav":{"textKey":"e71fa2190541574b","variant":"short"}}})");
  // Empty files are enough, since a take is found by its name. L1 and L11 become recorded this
  // way.
  folder.write(project / "takes" / "L1-t1.wav", "");
  folder.write(project / "takes" / "L11-t2.wav", "");
  folder.write(project / "takes" / "L9.wav", "");
  folder.write(project / "takes" / "L7-t1.txt", "");
  folder.write(project / "takes" / "trash" / "L9-t1.wav", "");

  // Left is lines minus done, and also the sum of the five counts after it: for Kim 5 - 2 = 3 = 0
  // + 2 + 1 + 0 + 0. Roles without an actor keep a row each, even under equal names, while lines
  // with a null or unknown role share the noRole row. The total adds the rows above it: 5 + 1 + 1
  // + 1 + 1 + 2 = 11 lines.
  const Json expected = Json::array({
      row("actor", "Kim", {"Anna", "Boris"}, {5, 2, 3, 0, 2, 1, 0, 0}),
      row("actor", "kim", {"Cara"}, {1, 1, 0, 0, 0, 0, 0, 0}),
      row("noActor", "", {"=Dan"}, {1, 0, 1, 0, 0, 0, 0, 1}),
      row("noActor", "", {"=Dan"}, {1, 1, 0, 0, 0, 0, 0, 0}),
      row("actor", "Lee", {"Eve"}, {1, 0, 1, 0, 0, 0, 0, 1}),
      row("noRole", "", Json::array(), {2, 0, 2, 1, 0, 0, 1, 0}),
      row("total", "", Json::array(), {11, 4, 7, 1, 2, 1, 1, 2}),
  });
  EXPECT_EQ(report(), Json({{"ok", expected}}));
}

TEST_F(SessionReport, MissingFilesCountAsEmpty) {
  // The empty braces give eight zero counts. The total row appears even with nothing to count,
  // while the noRole row does not.
  EXPECT_EQ(report(), Json({{"ok", Json::array({row("total", "", Json::array(), {})})}}));
  // A script that is no object has no lines either.
  folder.write(project / "script.json", "[1,2]");
  EXPECT_EQ(report(), Json({{"ok", Json::array({row("total", "", Json::array(), {})})}}));
}

TEST_F(SessionReport, RefusesUnreadableInputs) {
  struct Case {
    const char* name;
    std::string id;
    const char* file;      // written under the project before the call, if any
    const char* contents;
    const char* code;
    const char* file_param;  // expected "file", if any
  };
  const std::vector<Case> cases = {
      {"bad id", "../p1", nullptr, nullptr, "request.invalid", nullptr},
      {"no project", "p2", nullptr, nullptr, "project.missing", nullptr},
      {"script not JSON", "p1", "script.json", "{", "file.corrupt", "script.json"},
      {"session with an unknown key", "p1", "session.json", R"({"lines":{},"takes":{},"x":1})",
       "file.corrupt", "session.json"},
      {"takes is a file", "p1", "takes", "", "take.listUnreadable", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must start without the files of the one before it. remove_all accepts a missing
    // path, and takes may be a plain file here rather than a folder.
    fs::remove_all(project / "script.json");
    fs::remove_all(project / "session.json");
    fs::remove_all(project / "takes");
    if (c.file != nullptr) folder.write(project / c.file, c.contents);
    const Json reply = report(c.id);
    // Stops the test on an ok reply, because the checks below read inside "err".
    ASSERT_TRUE(reply.contains("err")) << reply.dump();
    EXPECT_EQ(reply["err"]["code"], c.code);
    if (c.file_param != nullptr) EXPECT_EQ(reply["err"]["params"]["file"], c.file_param);
    if (std::string(c.code) == "take.listUnreadable")
      EXPECT_TRUE(reply["err"]["params"]["detail"].is_string());
  }
}

}  // namespace
}  // namespace dubdesk
