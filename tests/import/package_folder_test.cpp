// A project folder from elsewhere imported as a new project, through the command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

using testing::read_bytes;

// Runs import_package on a project folder built for each test and compares the new project with
// it. full_source() writes the folder, import() queues it as the answer of the folder dialog and
// sends the command, and tree() lists the result by relative path, so a file too many shows up
// like one too few. The tests cover what is copied byte for byte, what is rewritten or made fresh,
// a cancelled dialog, and refusals that must leave the library empty.
std::set<std::string> tree(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.insert(entry.path().lexically_relative(folder).string());
  }
  return names;
}

// The title and short name end up in project.json. L1 is the one line here, so session entries for
// other lines have nothing to belong to.
const char* kScript = R"({"title": "Нічний потяг", "short": "НП", "lines": [
  {"id": "L1", "text": "Hello", "window": [0, 10]}]})";
// The import drops film, source and proxy from its copy of this document; film.mov is kept as the
// source in project.json.
const char* kFilm = R"({"film": "film.mov", "source": "source/film.mov", "fps": 25, "frames": 100,
  "voiceLufs": -16, "hasBed": false, "proxy": {"width": 640}})";

class FolderImport : public ::testing::Test {
 protected:
  FolderImport() : studio(testing::folder_studio(dir.path())) {
    fs::create_directories(dir / "library");
    harness.state().manage(studio);
  }

  // A whole project folder with what is copied, what is not, and what must never be.
  fs::path full_source() {
    const fs::path src = dir / "Source Film";
    // The takes probe the copy rule from both sides: 76 letters and .wav make 80 bytes and are
    // copied, 77 make 81 and are not. A name in capitals, a hidden file, a text file and a file in
    // a subfolder other than trash are left behind. mix.json is not even valid, which shows that
    // it is written anew and not read.
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"script.json", kScript},
             {"film.json", kFilm},
             {"picture.mp4", "picture bytes"},
             {"room-tone.wav", "tone"},
             {"session.json", R"({"lines": {"L1": {"status": "recorded"}, "L9": {"status": "todo"}},
                 "takes": {}, "refs": {"A": "L1-t5.wav"}})"},
             {"mix.json", "not even JSON"},
             {"project.json", R"({"id": "x"})"},
             {"exchange.json", "{}"},
             {"clock.mp4", "c"},
             {"stems/music.wav", "m"},
             {"ai/a1.wav", "ai"},
             {"takes/L1-t1.wav", "take 1"},
             {"takes/A1-T2.WAV", "upper"},
             {"takes/.a1-t3.wav", "hidden"},
             {"takes/notes.txt", "notes"},
             {"takes/sub/x.wav", "nested"},
             {"takes/trash/L1-t2.wav", "trashed"},
             {"takes/" + std::string(76, 'a') + ".wav", "80 bytes"},
             {"takes/" + std::string(77, 'a') + ".wav", "81 bytes"},
             {"processed/cues.json", "{}"},
             {"processed/other.json", "{}"},
             {"processed/L1-t1.wav", "processed"},
             {"processed/preview/p.wav", "preview"},
             {"processed/preview/cues.json", "{}"},
             {"outside.wav", "outside"},
         }) {
      dir.write(src / name, text);
    }
    // Neither is a regular file. The link leads to a real sound file, so following it would copy
    // outside.wav under another name. Opening the FIFO to read would block, as nothing writes to
    // it.
    fs::create_symlink(src / "outside.wav", src / "takes" / "link.wav");
    EXPECT_EQ(::mkfifo((src / "takes" / "fifo.wav").c_str(), 0600), 0);
    return src;
  }

  Json import(const fs::path& pick) {
    // The answer has to be in place before the command opens its dialog.
    harness.dialogs.answer(pick);
    return testing::reply_json(harness.invoke("import_package", Json{{"title", "Import"}}));
  }

  testing::TempFolder dir;
  std::shared_ptr<Studio> studio;
  testing::InvokeHarness harness;
};

TEST_F(FolderImport, CopiesExactlyTheTableAndWritesFreshDocuments) {
  const fs::path src = full_source();
  const Json reply = import(src);
  ASSERT_EQ(compact(reply), R"({"ok":"source-film"})");
  const fs::path project = dir / "library" / "source-film";
  // The whole tree is compared, so stems, clock.mp4, exchange.json and the odd takes are shown to
  // be absent too.
  EXPECT_EQ(tree(project),
            (std::set<std::string>{"ai", "ai/a1.wav", "film.json", "mix.json", "picture.mp4",
                                   "processed", "processed/L1-t1.wav", "processed/cues.json",
                                   "processed/preview", "processed/preview/p.wav", "project.json",
                                   "room-tone.wav", "script.json", "session.json", "takes",
                                   "takes/L1-t1.wav", "takes/" + std::string(76, 'a') + ".wav",
                                   "takes/trash", "takes/trash/L1-t2.wav"}));
  for (const char* name : {"script.json", "picture.mp4", "room-tone.wav", "takes/L1-t1.wav",
                           "takes/trash/L1-t2.wav", "processed/cues.json"}) {
    EXPECT_EQ(read_bytes(project / name), read_bytes(src / name)) << name;
  }
  // The keys that refer to the old film and its proxy are gone; the timing and loudness values
  // stay as they were.
  EXPECT_EQ(parse(read_bytes(project / "film.json")),
            parse(R"({"fps": 25, "frames": 100, "voiceLufs": -16, "hasBed": false})"));
  // L9 is not in the script and is dropped, and so is refs, which names a take the folder does not
  // have.
  EXPECT_EQ(parse(read_bytes(project / "session.json")),
            parse(R"({"lines": {"L1": {"status": "recorded"}}, "takes": {}})"));
  EXPECT_EQ(parse(read_bytes(project / "mix.json"))["layout"], "stereo");
  Json record = parse(read_bytes(project / "project.json"));
  // The time differs from run to run, so it is checked for being there and then removed. A missing
  // key would read as null and fail here.
  EXPECT_NE(record["created"], nullptr);
  record.erase("created");
  EXPECT_EQ(record, (Json{{"id", "source-film"}, {"title", "Нічний потяг"}, {"short", "НП"},
                          {"kind", "film"}, {"source", "film.mov"}, {"origin", src.string()}}));
  std::vector<std::pair<std::string, double>> stages;
  for (const auto& event : harness.emitter.events()) {
    EXPECT_EQ(event.payload["project"], "");
    EXPECT_EQ(event.payload["kind"], "import");
    stages.emplace_back(event.payload["stage"], event.payload["done"].get<double>());
  }
  // The steps are fixed and compared exactly, the number of files having no influence on them.
  EXPECT_EQ(stages, (std::vector<std::pair<std::string, double>>{
                        {"copy", 0}, {"copy", 0.3}, {"copy", 0.9}, {"finish", 1}}));
  // The same folder again gets the next id.
  EXPECT_EQ(compact(import(src)), R"({"ok":"source-film-2"})");
}

TEST_F(FolderImport, CancelAnswersNull) {
  harness.dialogs.cancel();
  EXPECT_EQ(compact(testing::reply_json(harness.invoke("import_package", Json{{"title", "Import"}}))),
            R"({"ok":null})");
  // A cancelled dialog ends the command before the first progress event.
  EXPECT_TRUE(harness.emitter.events().empty());
  EXPECT_TRUE(tree(dir / "library").empty());
}

TEST_F(FolderImport, RefusalsLeaveTheLibraryAsItWas) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> change;
    std::string error;  // the code, then the parameters when there are any
  };
  // The absent folder is reported as a missing script.json, so that file is looked for first. A
  // picture has to be a regular file, which rules out a folder and a FIFO. 1200.0 is refused
  // although it is whole, because frames must be written as an integer. An fps of 0 or below gets
  // the same detail as a missing voiceLufs. One unknown key is enough to refuse the session.
  const std::vector<Case> cases = {
      {"absent folder", [](const fs::path& src) { fs::remove_all(src); },
       R"(package.missing {"file":"script.json"})"},
      {"no picture", [](const fs::path& src) { fs::remove(src / "picture.mp4"); },
       R"(package.missing {"file":"picture.mp4"})"},
      {"picture a folder", [](const fs::path& src) {
         fs::remove(src / "picture.mp4");
         fs::create_directories(src / "picture.mp4");
       }, R"(package.missing {"file":"picture.mp4"})"},
      {"picture a FIFO", [](const fs::path& src) {
         fs::remove(src / "picture.mp4");
         ::mkfifo((src / "picture.mp4").c_str(), 0600);
       }, R"(package.missing {"file":"picture.mp4"})"},
      {"frames 1200.0", [](const fs::path& src) {
         std::ofstream(src / "film.json") << R"({"fps": 25, "frames": 1200.0, "voiceLufs": -16})";
       }, R"(project.fileInvalid {"file":"film.json","detail":"no fps or frames"})"},
      {"fps 0", [](const fs::path& src) {
         std::ofstream(src / "film.json") << R"({"fps": 0, "frames": 100, "voiceLufs": -16})";
       }, R"(project.fileInvalid {"file":"film.json","detail":"no voiceLufs"})"},
      {"fps below 0", [](const fs::path& src) {
         std::ofstream(src / "film.json") << R"({"fps": -25, "frames": 100, "voiceLufs": -16})";
       }, R"(project.fileInvalid {"file":"film.json","detail":"no voiceLufs"})"},
      {"no voiceLufs", [](const fs::path& src) {
         std::ofstream(src / "film.json") << R"({"fps": 25, "frames": 100})";
       }, R"(project.fileInvalid {"file":"film.json","detail":"no voiceLufs"})"},
      {"voiceLufs as a text", [](const fs::path& src) {
         std::ofstream(src / "film.json") << R"({"fps": 25, "frames": 100, "voiceLufs": "-16"})";
       }, R"(project.fileInvalid {"file":"film.json","detail":"no voiceLufs"})"},
      {"session of another shape", [](const fs::path& src) {
         std::ofstream(src / "session.json") << R"({"lines": {}, "takes": {}, "extra": 1})";
       }, "file.corrupt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so a change made by one case cannot reach the next.
    const fs::path src = full_source();
    c.change(src);
    const Json reply = import(src);
    ASSERT_TRUE(reply.contains("err")) << compact(reply);
    const Json& err = reply["err"];
    const std::string got = err.contains("params") ? err["code"].get<std::string>() + " " +
                                                         compact(err["params"])
                                                   : err["code"].get<std::string>();
    // An expectation without a space is a bare code, and the reply's parameters are then left
    // unchecked.
    if (c.error.find(' ') == std::string::npos) {
      EXPECT_EQ(err["code"], c.error);
    } else {
      EXPECT_EQ(got, c.error);
    }
    EXPECT_TRUE(tree(dir / "library").empty());
    // The next full_source() needs the place empty, since creating the link or the FIFO again
    // would fail. For the absent folder this does nothing.
    fs::remove_all(src);
  }
}

}  // namespace
}  // namespace dubdesk
