// The library's commands as the dispatcher runs them: decoded arguments, their mode and
// a whole journey through real folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/recovery_check.hpp"
#include "core/json/reader.hpp"
#include "journal/journal.hpp"
#include "library/commands.hpp"
#include "library/project_record.hpp"
#include "library/recovery_guard.hpp"
#include "library_fixture.hpp"
#include "project/project_id.hpp"
#include "project/staging.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "takes/spool.hpp"

namespace dubdesk {
namespace {

using namespace library_test;

// Shell services the library's commands do not use, and a folder dialog from a queue.
struct Host : Emitter, Dialogs, Channels {
  // Answers for pick_folder, taken from the front. An entry without a value stands for a dialog
  // the user dismissed.
  std::vector<std::optional<fs::path>> folders;
  std::vector<std::string> titles;

  void emit_all(std::string_view, const Json&) override {}
  void emit_to(std::string_view, std::string_view, const Json&) override {}
  // Notes the title before looking at the queue, so dismissed dialogs are recorded too. An empty
  // queue also counts as dismissed.
  std::optional<fs::path> pick_folder(const DialogRequest& request) override {
    titles.push_back(request.title);
    if (folders.empty()) return std::nullopt;
    auto folder = folders.front();
    folders.erase(folders.begin());
    return folder;
  }
  std::optional<fs::path> pick_file(const DialogRequest&) override { return std::nullopt; }
  std::vector<fs::path> pick_files(const DialogRequest&) override { return {}; }
  std::optional<fs::path> save_file(const DialogRequest&) override { return std::nullopt; }
  std::shared_ptr<Channel> find(std::string_view, std::uint64_t) override { return nullptr; }
};

class LibraryCommands : public ::testing::Test {
 protected:
  // Runs once the members below are built, so the table, the state and the studio are ready to
  // use. The guard's function holds its own shared pointers to the journal and the spool, which
  // would otherwise end with the constructor.
  LibraryCommands() {
    install_library(table);
    state.manage(studio);
    auto journal = std::make_shared<Journal>(dir / "data" / "recovery" / "journal");
    auto spool = std::make_shared<Spool>(dir / "data" / "recovery" / "spool");
    state.manage(std::make_shared<RecoveryGuard>(RecoveryGuard{[this, journal, spool] {
      return ensure_nothing_to_recover(*studio, *journal, *spool);
    }}));
  }

  // {"ok": result}, {"err": error record} or {"refused": the refusal text}.
  Json call(std::string_view name, Json args = Json::object()) {
    return testing::call_entry(table, app, name, std::move(args));
  }

  // Declared first because the home and the studio are built from its path; it is therefore
  // destroyed last, after everything that uses the folder.
  TempDir dir;
  ScopedHome home{dir / "home"};
  // Shared between the fixture and the studio's reveal function, which adds each folder here
  // instead of opening a window. The function holds a copy of the pointer, so both see the same
  // list.
  std::shared_ptr<std::vector<fs::path>> shown = std::make_shared<std::vector<fs::path>>();
  // Starts without a chosen library; the tests rely on this for the notChosen replies and the
  // empty path in the first snapshot.
  std::shared_ptr<Studio> studio =
      make_studio(dir, std::nullopt, [shown = shown](const fs::path& folder) -> SysResult<void> {
        shown->push_back(folder);
        return {};
      });
  Host host;
  testing::FakeWindows windows;
  ManagedState state;
  // The one host fills three roles: emitter, dialogs and channels.
  AppHandle app{host, host, host, windows, state};
  CommandTable table;
};

TEST_F(LibraryCommands, EachCommandRunsInItsMode) {
  const std::map<std::string, CommandMode> expected = {
      {"library_snapshot", CommandMode::Light}, {"rename_project", CommandMode::Light},
      {"delete_project", CommandMode::Light},   {"reveal_project", CommandMode::Light},
      {"choose_library", CommandMode::Blocking}, {"pick_library", CommandMode::Blocking},
  };
  // The whole maps are compared, so a command that is missing, new or in another mode fails the
  // test.
  std::map<std::string, CommandMode> registered;
  for (const auto& entry : table.entries()) registered[entry.name] = entry.mode;
  EXPECT_EQ(registered, expected);
}

// Tells two kinds of refusal apart: arguments that cannot be decoded never reach the library,
// while decodable ones get its own error record.
TEST_F(LibraryCommands, ArgumentsAreDecodedByTheirKeys) {
  struct Case {
    const char* name;
    Json args;
    bool refused;
  };
  // The optional members may be null, as "short" and the id of reveal_project are here, but a
  // value of the wrong type is still refused. A missing "retry", "title" or delete id is refused
  // as well.
  const std::vector<Case> cases = {
      {"choose_library", Json::object(), true},
      {"choose_library", {{"retry", "yes"}}, true},
      {"pick_library", {{"title", 5}}, true},
      {"rename_project", {{"id", "film"}}, true},
      {"rename_project", {{"id", "film"}, {"title", "T"}, {"short", 3}}, true},
      {"delete_project", Json::object(), true},
      {"reveal_project", {{"id", 1}}, true},
      {"rename_project", {{"id", "film"}, {"title", "T"}, {"short", nullptr}}, false},
      {"reveal_project", {{"id", nullptr}}, false},
      {"choose_library", {{"retry", true}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    const Json reply = call(c.name, c.args);
    EXPECT_EQ(reply.contains("refused"), c.refused) << reply.dump();
    if (c.refused) {
      EXPECT_TRUE(reply["refused"].get<std::string>().starts_with("invalid args `"));
    } else {
      // Decoded, then refused by the library itself: no library is chosen.
      EXPECT_EQ(reply, parse(R"({"err":{"code":"library.notChosen"}})"));
    }
  }
}

// One continuous story: each step works on the folders and settings the earlier ones left behind,
// so the order of the calls matters.
TEST_F(LibraryCommands, AJourneyThroughTheLibrary) {
  const fs::path library = dir / "library";
  // The suggestion lies under the test's own home folder, not that of the user running the tests.
  EXPECT_EQ(call("library_snapshot")["ok"]["library"],
            (Json{{"path", nullptr}, {"suggested", (dir / "home" / "Halvorne Dubdesk").string()}}));

  // Dismissing the dialog is not an error: the command answers false, and the next call asks
  // again.
  host.folders.push_back(std::nullopt);
  EXPECT_EQ(call("pick_library", {{"title", "Library"}}), parse(R"({"ok":false})"));
  host.folders.push_back(library);
  EXPECT_EQ(call("pick_library", {{"title", "Library"}}), parse(R"({"ok":true})"));
  EXPECT_EQ(host.titles, (std::vector<std::string>{"Library", "Library"}));

  // Two projects built the way every project is made.
  for (const std::string title : {"Тіні", "Тіні"}) {
    // The id has to be made inside the loop, after the previous project was committed. Both
    // projects have the same title, and the second becomes "tini-2" because "tini" is already
    // taken.
    const std::string id = new_project_id(*studio, title);
    auto staging = create_staging_folder(*studio);
    ASSERT_TRUE(staging);
    // The record goes into the staging folder before the commit, so the project arrives in the
    // library complete.
    ASSERT_TRUE(write_project_json(staging->path() / "project.json",
                                   Project{id, title, std::nullopt, "audio",
                                           "2025-03-01T14:22:33Z", std::nullopt, std::nullopt,
                                           std::nullopt, std::nullopt}));
    ASSERT_TRUE(commit_staging_folder(*studio, std::move(*staging), id));
  }
  Json snapshot = call("library_snapshot")["ok"];
  EXPECT_EQ(snapshot["library"], (Json{{"path", library.string()}, {"problem", nullptr}}));
  std::vector<std::string> ids;
  for (const Json& card : snapshot["projects"]) ids.push_back(card["id"]);
  // Sorted because the order of the cards is not under test; both projects carry the same creation
  // time.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"tini", "tini-2"}));

  // The blanks around the title are trimmed, as the later snapshot shows.
  EXPECT_EQ(call("rename_project", {{"id", "tini"}, {"title", " Shadows "}, {"short", "Sh"}}),
            parse(R"({"ok":null})"));
  // A title of blanks alone is empty once trimmed. The refusal must leave the earlier name and
  // short name in place, which the snapshot after the deletion confirms.
  EXPECT_EQ(call("rename_project", {{"id", "tini"}, {"title", "  "}}),
            parse(R"({"err":{"code":"project.titleLength"}})"));
  EXPECT_EQ(call("reveal_project", {{"id", "tini"}}), parse(R"({"ok":null})"));
  // Without an id the library folder itself is shown.
  EXPECT_EQ(call("reveal_project"), parse(R"({"ok":null})"));
  EXPECT_EQ(*shown, (std::vector<fs::path>{library / "tini", library}));

  EXPECT_EQ(call("delete_project", {{"id", "tini-2"}}), parse(R"({"ok":null})"));
  // The first call removed the project, so a repeat reports it missing rather than succeeding
  // quietly.
  EXPECT_EQ(call("delete_project", {{"id", "tini-2"}}),
            parse(R"({"err":{"code":"project.missing"}})"));
  snapshot = call("library_snapshot")["ok"];
  ASSERT_EQ(snapshot["projects"].size(), 1u);
  EXPECT_EQ(snapshot["projects"][0]["id"], "tini");
  EXPECT_EQ(snapshot["projects"][0]["title"], "Shadows");
  EXPECT_EQ(snapshot["projects"][0]["short"], "Sh");

  // The library folder disappears: the snapshot says so; a retry makes it again.
  fs::remove_all(library);
  EXPECT_EQ(call("library_snapshot")["ok"]["library"]["problem"]["code"], "library.unwritable");
  // Taking a snapshot reports the lost folder but must not create it.
  EXPECT_FALSE(fs::exists(library));
  // A retry keeps the chosen path and makes its folder again, which clears the problem.
  EXPECT_EQ(call("choose_library", {{"retry", true}}), parse(R"({"ok":null})"));
  EXPECT_TRUE(fs::is_directory(library));
  EXPECT_EQ(call("library_snapshot")["ok"]["library"]["problem"], nullptr);

  // Without a retry the command switches to the suggested folder under the home, replacing the
  // library picked earlier.
  EXPECT_EQ(call("choose_library", {{"retry", false}}), parse(R"({"ok":null})"));
  EXPECT_EQ(call("library_snapshot")["ok"]["library"]["path"],
            (dir / "home" / "Halvorne Dubdesk").string());
}

}  // namespace
}  // namespace dubdesk
