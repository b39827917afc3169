// set_voice_level storing the film's voice level in film.json.
#include <gtest/gtest.h>

#include "support/host_doubles.hpp"
#include "support/invoke_harness.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/command/command_table.hpp"
#include "mix/commands.hpp"
#include "mix/voice_level.hpp"
#include "project/project_lock.hpp"
#include "session/session_fixture.hpp"

namespace dubdesk {
namespace {

using namespace session_test;

// Runs set_voice_level by name through a command table and then reads film.json back as raw text,
// so key order, indentation and number format are checked along with the values. The constructor
// installs the commands and hands the studio to the host, which has to happen before a test uses
// call. Tests lay down their own film.json with film_file, in the library folder the studio was
// made over. The cases cover the stored text, refusals that must leave the disk alone, waiting for
// the project lock, and arguments of the wrong type.
class SetVoiceLevel : public ::testing::Test {
 protected:
  SetVoiceLevel() {
    install_mix(table);
    host.state.manage(studio);
  }

  Json call(Json args) { return testing::call_entry(table, host.app, "set_voice_level", std::move(args)); }

  // The text goes in exactly as given, so a test can also plant a document that is not an object,
  // such as "[1, 2]".
  fs::path film_file(std::string_view id, std::string_view text) {
    const fs::path folder = library_test::make_project(library, id);
    write_text(folder / "film.json", text);
    return folder / "film.json";
  }

  // Members are initialised in this order: library is built from dir and the studio from both, so
  // dir has to stay first.
  TempDir dir;
  fs::path library = dir / "library";
  std::shared_ptr<Studio> studio = library_test::make_studio(dir, library);
  testing::DoubledApp host;
  CommandTable table;
};

TEST_F(SetVoiceLevel, IsALightCommand) {
  const auto* entry = table.find("set_voice_level");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->mode, CommandMode::Light);
}

TEST_F(SetVoiceLevel, StoresTheRoundedLevelKeepingTheOtherKeys) {
  struct Case {
    std::string before;
    double lufs;
    std::string after;
  };
  // Keys already present keep their place and missing ones are appended, voiceLufs before
  // voiceLevelSet. Levels are stored to one decimal: -14.25 is an exact tie in binary and goes
  // away from zero, to -14.3.
  const std::vector<Case> cases = {
      {"{\n  \"fps\": 25.0,\n  \"voiceLufs\": -16.0,\n  \"frames\": 250\n}\n", -19,
       "{\n  \"fps\": 25.0,\n  \"voiceLufs\": -19.0,\n  \"frames\": 250,\n"
       "  \"voiceLevelSet\": true\n}\n"},
      {R"({"voiceLevelSet":false,"fps":25.0})", -14.25,
       "{\n  \"voiceLevelSet\": true,\n  \"fps\": 25.0,\n  \"voiceLufs\": -14.3\n}\n"},
      // Both ends of the range are allowed.
      {R"({})", -30, "{\n  \"voiceLufs\": -30.0,\n  \"voiceLevelSet\": true\n}\n"},
      {R"({})", -8, "{\n  \"voiceLufs\": -8.0,\n  \"voiceLevelSet\": true\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const fs::path file = film_file("film", c.before);
    EXPECT_EQ(call({{"id", "film"}, {"lufs", c.lufs}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(read_text(file), c.after);
  }
}

TEST_F(SetVoiceLevel, RefusalsLeaveFilmJsonUntouched) {
  const std::string film = R"({"fps":25.0,"voiceLufs":-16.0})";
  film_file("film", film);
  film_file("array", "[1, 2]");
  library_test::make_project(library, "bare");
  struct Case {
    std::string id;
    double lufs;
    std::string error;
  };
  // -30.01 would round to -30.0, which is allowed, so its refusal shows that the range applies to
  // the level before rounding. A film.json holding an array gets the same error as an absent one.
  const std::vector<Case> cases = {
      {"film", -30.01, R"({"code":"request.invalid","params":{"detail":"voice level is -30 to -8 LUFS"}})"},
      {"film", -7.9, R"({"code":"request.invalid","params":{"detail":"voice level is -30 to -8 LUFS"}})"},
      // The id is checked before the value.
      {"Film", 0, R"({"code":"request.invalid","params":{"detail":"bad project id"}})"},
      {"bare", -16, R"({"code":"project.fileMissing","params":{"file":"film.json"}})"},
      {"array", -16, R"({"code":"project.fileMissing","params":{"file":"film.json"}})"},
      {"nofolder", -16, R"({"code":"project.missing"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(call({{"id", c.id}, {"lufs", c.lufs}}), (Json{{"err", parse(c.error)}}));
  }
  EXPECT_EQ(read_text(library / "film" / "film.json"), film);
  EXPECT_EQ(read_text(library / "array" / "film.json"), "[1, 2]");
  EXPECT_FALSE(fs::exists(library / "bare" / "film.json"));
}

TEST_F(SetVoiceLevel, WaitsForTheProjectsDocumentsLock) {
  const std::string before = R"({"fps":25.0})";
  const fs::path file = film_file("film", before);
  // Held in an optional so the lock can be released in the middle of the test. The reset has to
  // come before the join, since the setter cannot finish while the lock is held.
  std::optional<ProjectLock> held(lock_project(file.parent_path()).value());
  std::thread setter([&] { EXPECT_EQ(call({{"id", "film"}, {"lufs", -20}}), (Json{{"ok", nullptr}})); });
  // However long the setter runs meanwhile, it cannot touch film.json while another
  // writer of the project's documents holds the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(read_text(file), before);
  held.reset();
  setter.join();
  EXPECT_EQ(read_text(file), "{\n  \"fps\": 25.0,\n  \"voiceLufs\": -20.0,\n  \"voiceLevelSet\": true\n}\n");
}

TEST_F(SetVoiceLevel, TheLevelIsANumber) {
  film_file("film", R"({})");
  // A number written as text is not converted. Both values are turned down under "refused", apart
  // from the "err" replies that the command's own checks give.
  for (const Json& wrong : {Json("-16"), Json(nullptr)}) {
    SCOPED_TRACE(wrong.dump());
    const Json reply = call({{"id", "film"}, {"lufs", wrong}});
    ASSERT_TRUE(reply.contains("refused")) << reply.dump();
    EXPECT_NE(reply["refused"].get<std::string>().find("`lufs`"), std::string::npos) << reply.dump();
  }
}

}  // namespace
}  // namespace dubdesk
