// Projects made without a film, through the dispatcher with a scripted open dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json/reader.hpp"
#include "import/commands.hpp"
#include "import/create_project.hpp"
#include "library/studio.hpp"
#include "project/project_id.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::InvokeHarness;
using testing::reply_json;
using testing::TempFolder;

// Gives the bytes unchanged, so line feeds can be compared exactly. A missing file reads as an
// empty string.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs create_project through a command table against a library in a temporary folder. The tests
// look at the reply and then at what the library holds on disk.
class CreateProject : public ::testing::Test {
 protected:
  CreateProject() {
    install_import(table_);
    fs::create_directories(library_);
    // Nothing in these tests puts a file at the ffmpeg path.
    studio_ = std::make_shared<Studio>(temp_ / "settings.json", temp_.path(),
                                       Result<fs::path>(temp_ / "ffmpeg"), library_);
    harness_.state().manage(studio_);
  }

  // Calls create_project; with a document the dialog answers a file holding it.
  Json create(Json args, const std::optional<std::string>& document = std::nullopt) {
    // Without a document no answer is queued, and the dialog then counts as cancelled.
    if (document) {
      // The name matters: the case with broken JSON expects picked.json in its error.
      const fs::path file = temp_ / "picked.json";
      temp_.write(file, *document);
      harness_.dialogs.answer(file);
    }
    return reply_json(harness_.invoke("create_project", std::move(args)));
  }

  // The length is passed as Json, so a case can send a whole number such as 14400 or a fraction
  // such as 14400.5.
  static Json args(std::string title, Json seconds, bool from_script) {
    return Json{{"title", std::move(title)}, {"seconds", std::move(seconds)},
                {"fromScript", from_script}, {"dialog", "Open a script"}};
  }

  // Declared first because library_ is built from it, and so destroyed last, after the Studio and
  // the harness.
  TempFolder temp_;
  fs::path library_ = temp_ / "library";
  std::shared_ptr<Studio> studio_;
  CommandTable table_;
  InvokeHarness harness_{&table_};
};

// Each case starts with an empty library, checks the reply and then the four files. An empty
// script member skips the exact comparison of script.json.
TEST_F(CreateProject, WritesTheFourDocumentsUnderANewId) {
  struct Case {
    std::string name;
    Json args;
    std::optional<std::string> document;
    std::string id;
    std::string fps_frames;  // film.json's "fps" and "frames" as compact JSON
    std::string script;      // script.json as written
  };
  // The letter takes two bytes in UTF-8, so the title is 240 bytes long; a limit of 120 counted in
  // bytes would refuse it.
  std::string long_title;
  for (int i = 0; i < 120; ++i) long_title += "я";
  // The expected frames are the larger of the length and the last window's end plus one second. A
  // window ending at 5000 gives 5000 + 25 = 5025, more than 10 * 25 = 250 but less than 300 * 25 =
  // 7500. That window belongs to the first line, so the latest end counts, not the last line. Zero
  // seconds still gives 25 frames, and 2 * 23.976 = 47.952 becomes 48.
  std::vector<Case> cases = {
      {"trimmed title, empty project of one second", args("  Demo  ", 0, false), std::nullopt,
       "demo", R"({"fps":25.0,"frames":25})", "{\n  \"lines\": [],\n  \"title\": \"Demo\"\n}\n"},
      {"the longest length", args("Long", 14400, false), std::nullopt, "long",
       R"({"fps":25.0,"frames":360000})", "{\n  \"lines\": [],\n  \"title\": \"Long\"\n}\n"},
      {"120 Cyrillic letters", args(long_title, 1, false), std::nullopt,
       project_id_base(long_title), R"({"fps":25.0,"frames":25})",
       "{\n  \"lines\": [],\n  \"title\": \"" + long_title + "\"\n}\n"},
      {"script title used, its place kept, other members as read",
       args("", 10, true),
       R"({"title": "  Act 1 ", "fps": 24, "lines": [], "extra": {"k": [1, 2.5]}})", "act-1",
       R"({"fps":24.0,"frames":240})",
       "{\n  \"title\": \"Act 1\",\n  \"fps\": 24,\n  \"lines\": [],\n  \"extra\": {\n    \"k\": [\n"
       "      1,\n      2.5\n    ]\n  }\n}\n"},
      {"last window decides", args("Win", 10, true),
       R"({"lines": [{"id": "a1", "text": "Hi", "window": [100, 5000]},
                     {"id": "a2", "text": "Yo", "window": [0, 40]}]})",
       "win", R"({"fps":25.0,"frames":5025})", ""},
      {"the length decides", args("Len", 300, true),
       R"({"lines": [{"id": "a1", "text": "Hi", "window": [100, 5000]}]})", "len",
       R"({"fps":25.0,"frames":7500})", ""},
      {"fractional fps", args("Frac", 2, true), R"({"fps": 23.976, "lines": []})", "frac",
       R"({"fps":23.976,"frames":48})", ""},
  };
  // A rate that is too low, too high or not a number is replaced by 25 without an error, so one
  // second gives 25 frames.
  for (const auto& fps : {"0.5", "121", "\"24\"", "true"}) {
    const std::string doc = std::string(R"({"lines": [], "fps": )") + fps + "}";
    cases.push_back(
        {std::string("fps ") + fps + " is not a rate", args("Rate", 1, true), doc, "rate",
         R"({"fps":25.0,"frames":25})", ""});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(library_);
    fs::create_directories(library_);
    // Stops the test on a mismatch, since the checks below need the project folder.
    ASSERT_EQ(create(c.args, c.document), Json({{"ok", c.id}}));
    const fs::path folder = library_ / c.id;
    EXPECT_EQ(testing::folder_names(library_), std::set<std::string>{c.id});
    EXPECT_EQ(testing::folder_names(folder),
              (std::set<std::string>{"film.json", "project.json", "script.json", "session.json"}));

    const Json film = parse(read(folder / "film.json"));
    // Collected in the order they are read, so the comparison covers the order of the members as
    // well as their names.
    std::vector<std::string> keys;
    for (const auto& [key, value] : film.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"fps", "frames", "width", "height", "aspect",
                                              "masterGainDb", "voiceLufs", "voiceLevelSet",
                                              "bedLufs", "hasBed", "ai", "built"}));
    EXPECT_EQ((Json{{"fps", film["fps"]}, {"frames", film["frames"]}}), parse(c.fps_frames));
    const std::string film_text = read(folder / "film.json");
    EXPECT_NE(film_text.find("\"fps\": " + film["fps"].dump()), std::string::npos);
    // Compares text to pin down how the numbers are written, such as 0 for masterGainDb but -16.0
    // for voiceLufs. It ends before the value of built, which differs from run to run.
    EXPECT_NE(film_text.find("\"width\": 0,\n  \"height\": 0,\n  \"aspect\": \"landscape\",\n"
                             "  \"masterGainDb\": 0,\n  \"voiceLufs\": -16.0,\n"
                             "  \"voiceLevelSet\": false,\n  \"bedLufs\": null,\n"
                             "  \"hasBed\": false,\n  \"ai\": [],\n  \"built\": \""),
              std::string::npos)
        << film_text;

    if (!c.script.empty()) EXPECT_EQ(read(folder / "script.json"), c.script);
    EXPECT_EQ(read(folder / "session.json"), "{\n  \"lines\": {},\n  \"takes\": {}\n}\n");
    const Json project = parse(read(folder / "project.json"));
    EXPECT_EQ(project["id"], c.id);
    // Holds for the cases without an expected script too: both files must carry the same title.
    EXPECT_EQ(project["title"], parse(read(folder / "script.json"))["title"]);
    EXPECT_EQ(project["kind"], "audio");
    EXPECT_EQ(project["short"], nullptr);
    EXPECT_EQ(project["source"], nullptr);
    EXPECT_FALSE(project.contains("uid"));
    // The times are compared as strings, which gives their order in time as long as both are
    // written in the same form.
    EXPECT_GE(project["created"].get<std::string>(), film["built"].get<std::string>());
  }
}

// The library is not reset between cases, so a folder left by one would also fail those after it.
TEST_F(CreateProject, RefusalsLeaveTheLibraryEmpty) {
  struct Case {
    std::string name;
    Json args;
    std::optional<std::string> document;
    std::string reply;
  };
  // The order of checks shows in the pairs: [1] with a blank title gives the title error, with the
  // title T the form error. The broken JSON is 11 characters long, hence column 11. A window
  // ending at 360000 already fills four hours at 25 frames a second, and the second added after it
  // goes over. The case with a bad dialog title queues no answer, so an opened dialog would have
  // replied null instead of the error.
  const std::vector<Case> cases = {
      {"over four hours", args("A", 14400.5, false), std::nullopt,
       R"({"err":{"code":"project.duration"}})"},
      {"negative", args("A", -1, false), std::nullopt, R"({"err":{"code":"project.duration"}})"},
      {"blank title", args(" \t ", 1, false), std::nullopt,
       R"({"err":{"code":"project.titleLength"}})"},
      {"121 characters", args(std::string(121, 'a'), 1, false), std::nullopt,
       R"({"err":{"code":"project.titleLength"}})"},
      {"no script title", args("", 1, true), R"({"title": 7, "lines": []})",
       R"({"err":{"code":"project.titleLength"}})"},
      {"title checked before the form", args("", 1, true), "[1]",
       R"({"err":{"code":"project.titleLength"}})"},
      {"not an object", args("T", 1, true), "[1]", R"({"err":{"code":"script.notObject"}})"},
      {"not JSON", args("T", 1, true), "{\"lines\": [",
       R"({"err":{"code":"file.corrupt","params":{"file":"picked.json","detail":"EOF while parsing a list at line 1 column 11"}}})"},
      {"windows past four hours", args("T", 1, true),
       R"({"lines": [{"id": "a1", "text": "Hi", "window": [0, 360000]}]})",
       R"({"err":{"code":"project.duration"}})"},
      {"a script fault", args("T", 1, true), R"({"lines": [{"id": "a1", "window": [0, 10]}]})",
       R"({"err":{"code":"script.lineText","params":{"line":"a1"}}})"},
      {"bad dialog title", Json{{"title", "T"}, {"seconds", 1}, {"fromScript", true},
                                {"dialog", "two\nlines"}},
       std::nullopt,
       R"({"err":{"code":"request.invalid","params":{"detail":"a dialog title is one line of up to 120 characters"}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(create(c.args, c.document), parse(c.reply));
    EXPECT_TRUE(testing::folder_names(library_).empty());
  }
}

// The title is blank and two of the lengths are out of range, yet the reply is null, so the checks
// wait until a file is picked.
TEST_F(CreateProject, CancelledDialogAnswersNullBeforeAnyCheck) {
  for (const Json& seconds : {Json(1), Json(-5), Json(99999)}) {
    EXPECT_EQ(create(args("", seconds, true)), parse(R"({"ok":null})"));
  }
  // One request for each call shows that the dialog opened even for the lengths that would be
  // refused.
  ASSERT_EQ(harness_.dialogs.requests().size(), 3u);
  const DialogRequest request = harness_.dialogs.requests()[0];
  EXPECT_EQ(request.title, "Open a script");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].name, "JSON");
  EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"json"});
  EXPECT_TRUE(testing::folder_names(library_).empty());
}

TEST_F(CreateProject, PickedFileSizeAndPresence) {
  const std::string head = R"({"lines": [], "pad": ")";
  // The 2 leaves room for the closing quote and brace, so the document is exactly at the limit and
  // is accepted. The trailing space added below keeps it valid JSON but puts it one byte over.
  const std::string full = head + std::string(kMaxScriptDocument - head.size() - 2, 'x') + "\"}";
  ASSERT_EQ(full.size(), kMaxScriptDocument);
  EXPECT_EQ(create(args("Big", 1, true), full), parse(R"({"ok":"big"})"));
  EXPECT_EQ(create(args("Bigger", 1, true), full + " "),
            parse(R"({"err":{"code":"script.tooBig"}})"));
  // A picked file that does not exist gets the same error as one that is too large.
  harness_.dialogs.answer(temp_ / "gone.json");
  EXPECT_EQ(create(args("Gone", 1, true)), parse(R"({"err":{"code":"script.tooBig"}})"));
  EXPECT_EQ(testing::folder_names(library_), std::set<std::string>{"big"});
}

// The second project finds demo taken and becomes demo-2. The library choice is then cleared under
// its lock, and the same call is refused.
TEST_F(CreateProject, ATakenNameGetsANumberAndNoLibraryIsRefused) {
  EXPECT_EQ(create(args("Demo", 1, false)), parse(R"({"ok":"demo"})"));
  EXPECT_EQ(create(args("Demo", 1, false)), parse(R"({"ok":"demo-2"})"));
  *studio_->library.lock().value() = std::nullopt;
  EXPECT_EQ(create(args("Demo", 1, false)), parse(R"({"err":{"code":"library.notChosen"}})"));
}

// Plans and stores directly instead of through the command, because the obstacle has to go into
// the staging folder between its creation and the store.
TEST_F(CreateProject, AFailedWriteLeavesNoFolder) {
  auto planned = plan_created_project(*studio_, "Broken", 1, std::nullopt);
  ASSERT_TRUE(planned);
  // A folder with content where session.json goes: the rename onto it fails.
  struct Case {
    std::string obstacle;
    std::string file;
  };
  // One plan serves the three rounds, each blocking a different document, so cleanup is checked
  // wherever the writing stops.
  for (const Case& c : std::vector<Case>{{"film.json", "film.json"},
                                         {"session.json", "session.json"},
                                         {"project.json", "project.json"}}) {
    SCOPED_TRACE(c.obstacle);
    // Needed anew in each round, since store_created_project takes the folder over by move.
    auto staging = create_staging_folder(*studio_);
    ASSERT_TRUE(staging);
    // Writing a file below the document's name turns that name into a folder that is not empty.
    temp_.write(staging->path() / c.obstacle / "inside", "x");
    const auto stored = store_created_project(*studio_, std::move(*staging), *planned);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().code, ErrorCode::FileWriteFailed);
    EXPECT_EQ(stored.error().params["file"], c.file);
    EXPECT_TRUE(testing::folder_names(library_).empty());
  }
}

}  // namespace
}  // namespace dubdesk
