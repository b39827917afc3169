// read_edl through the command table with a scripted open dialog.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "edl/commands.hpp"
#include "library/studio.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {
namespace fs = std::filesystem;
using testing::InvokeHarness;
using testing::reply_json;

const std::string kEvent =
    "001  AX  V  C  01:00:10:00 01:00:12:00 01:00:20:00 01:00:22:00\r\n";

class ReadEdl : public ::testing::Test {
 protected:
  ReadEdl() {
    install_edl(table);
    harness.state().manage(testing::folder_studio(folder.path()));
    testing::write_project_record(folder.path(), "p1");
    folder.write(project / "film.json",
                 R"({"rate":{"num":25,"den":1},"timecode":"01:00:00:00"})");
  }

  Json read(std::string title = "Open list") {
    return reply_json(harness.invoke("read_edl", {{"id", "p1"}, {"title", title}}));
  }

  testing::TempFolder folder;
  fs::path project = folder / "library" / "p1";
  CommandTable table;
  InvokeHarness harness{&table};
};

TEST_F(ReadEdl, AnswersTheNamedShifts) {
  folder.write(folder / "in" / "reel 1.edl",
               "TITLE: Reel \xff\xfe 1\r\n* caf\xc3 note\r\n" + kEvent);
  harness.dialogs.answer(folder / "in" / "reel 1.edl");
  EXPECT_EQ(read(), Json({{"ok",
                           {{"name", "reel 1.edl"},
                            {"ranges",
                             Json::array({{{"from", 250}, {"to", 300}, {"shift", 250}}})}}}}));
  const auto requests = harness.dialogs.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Open list");
  ASSERT_EQ(requests[0].filters.size(), 1u);
  EXPECT_EQ(requests[0].filters[0].name, "EDL");
  EXPECT_EQ(requests[0].filters[0].extensions, std::vector<std::string>{"edl"});

  harness.dialogs.cancel();
  EXPECT_EQ(read(), Json({{"ok", nullptr}}));
}

TEST_F(ReadEdl, ReadsUpToFourMebibytes) {
  const std::size_t limit = 4194304;
  std::string text = kEvent + "* ";
  text += std::string(limit - text.size() - 2, 'x') + "\r\n";
  ASSERT_EQ(text.size(), limit);
  folder.write(folder / "in" / "full.edl", text);
  folder.write(folder / "in" / "over.edl", text + "\n");
  harness.dialogs.answer(folder / "in" / "full.edl");
  EXPECT_EQ(read()["ok"]["ranges"].size(), 1u);
  harness.dialogs.answer(folder / "in" / "over.edl");
  EXPECT_EQ(read(), Json({{"err", {{"code", "edl.tooBig"}, {"params", {{"mb", 4}}}}}}));
}

TEST_F(ReadEdl, RefusesBeforeOrInsteadOfReading) {
  ASSERT_EQ(::mkfifo((folder / "pipe.edl").c_str(), 0600), 0);
  folder.write(folder / "comments.edl", "TITLE: x\n* nothing here\n");
  struct Case {
    const char* name;
    const char* film;    // film.json contents; null removes it
    std::string title;
    const char* chosen;  // the dialog's answer; null: the dialog must not be shown
    Json expected;       // the error, without "detail" when it is the system's text
  };
  const std::vector<Case> cases = {
      {"no film", nullptr, "Open", nullptr, {{"code", "edl.noFilm"}}},
      {"film not JSON", "{", "Open", nullptr,
       {{"code", "file.corrupt"}, {"params", {{"file", "film.json"}}}}},
      {"bad title", R"({"fps":25})", "Open\tlist", nullptr,
       {{"code", "request.invalid"},
        {"params", {{"detail", "a dialog title is one line of up to 120 characters"}}}}},
      {"missing file", R"({"fps":25})", "Open", "gone.edl",
       {{"code", "file.unreadable"}, {"params", {{"file", "gone.edl"}}}}},
      {"a pipe", R"({"fps":25})", "Open", "pipe.edl",
       {{"code", "file.unreadable"},
        {"params", {{"file", "pipe.edl"}, {"detail", "not a regular file"}}}}},
      {"no events", R"({"fps":25})", "Open", "comments.edl", {{"code", "edl.empty"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(project / "film.json");
    if (c.film != nullptr) folder.write(project / "film.json", c.film);
    const std::size_t shown = harness.dialogs.requests().size();
    if (c.chosen != nullptr) harness.dialogs.answer(folder / c.chosen);
    Json reply = read(c.title);
    ASSERT_TRUE(reply.contains("err")) << reply.dump();
    Json& error = reply["err"];
    if (c.expected.contains("params") && !c.expected["params"].contains("detail") &&
        error.contains("params")) {
      EXPECT_TRUE(error["params"]["detail"].is_string());
      error["params"].erase("detail");
    }
    EXPECT_EQ(error, c.expected);
    EXPECT_EQ(harness.dialogs.requests().size(), shown + (c.chosen != nullptr ? 1 : 0));
  }
}

}  // namespace
}  // namespace dubdesk
