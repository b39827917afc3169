// A project's rate and origin read from film.json, and set_timecode rewriting them.
#include <gtest/gtest.h>

#include "support/host_doubles.hpp"
#include "support/invoke_harness.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/command/command_table.hpp"
#include "core/json/reader.hpp"
#include "library/library_fixture.hpp"
#include "project/project_lock.hpp"
#include "support/json_values.hpp"
#include "timecode/commands.hpp"
#include "timecode/film_rate.hpp"
#include "timecode/film_timecode.hpp"
#include "timecode_print.hpp"

namespace dubdesk {
namespace {

using namespace library_test;

// The rate is searched for in steps: a usable "rate" object first, then a numeric "fps", then
// 24/1. Only after that is "timecode" parsed, at the rate just chosen, and a text that fails there
// gives origin 0. A document that is not an object, such as an array or null, ends at the same
// 24/1 default.
TEST(TimecodeFilm, RateAndOriginComeFromTheDocument) {
  struct Case {
    std::string film;
    Timecode tc;
  };
  // The numbers show both steps. "01:00:00;00" at 30000/1001 is 3600 * 30 = 108000, less 2 for
  // each of the 54 minutes that drop labels, so 107892. With "fps" 12.5 the rate is 25/2, which
  // counts 13 frames per second, so "00:00:01:12" is 13 + 12 = 25. A stored num must be an
  // unsigned 32-bit JSON integer: 25.0, -25 and 4294967296 each send the reader on to "fps".
  const std::vector<Case> cases = {
      {R"({"rate":{"num":25,"den":1},"timecode":"10:00:00:00"})", {{25, 1}, 900000, false}},
      {R"({"rate":{"num":30000,"den":1001,"x":1},"timecode":"01:00:00;00"})",
       {{30000, 1001}, 107892, true}},
      // A stored rate is used as it is, not snapped.
      {R"({"rate":{"num":2997,"den":100},"fps":25.0})", {{2997, 100}, 0, false}},
      {R"({"rate":{"num":0,"den":1},"fps":25})", {{25, 1}, 0, false}},
      {R"({"rate":{"num":25}})", {{24, 1}, 0, false}},
      {R"({"rate":{"num":25.0,"den":1.0},"fps":50})", {{50, 1}, 0, false}},
      {R"({"rate":{"num":-25,"den":1},"fps":50})", {{50, 1}, 0, false}},
      {R"({"rate":{"num":4294967296,"den":1},"fps":50})", {{50, 1}, 0, false}},
      {R"({"rate":[25,1],"fps":50})", {{50, 1}, 0, false}},
      // Under half a frame per second the rate rounds to no frames: unusable like a zero.
      {R"({"rate":{"num":1,"den":3},"fps":25,"timecode":"00:00:01:00"})",
       {{25, 1}, 25, false}},
      {R"({"rate":{"num":1,"den":3}})", {{24, 1}, 0, false}},
      {R"({"fps":29.97})", {{30000, 1001}, 0, true}},
      {R"({"fps":12.5,"timecode":"00:00:01:12"})", {{25, 2}, 25, false}},
      {R"({"fps":"25"})", {{24, 1}, 0, false}},
      {R"({"fps":0.4})", {{24, 1}, 0, false}},
      {R"({})", {{24, 1}, 0, false}},
      // An origin that does not parse at the rate gives the rate's default silently.
      {R"({"rate":{"num":25,"den":1},"timecode":"01:00:00;00"})", {{25, 1}, 0, false}},
      {R"({"rate":{"num":30000,"den":1001},"timecode":"garbage"})",
       {{30000, 1001}, 0, true}},
      {R"({"rate":{"num":30000,"den":1001},"timecode":"01:00:00:00"})",
       {{30000, 1001}, 108000, false}},
      {R"({"rate":{"num":25,"den":1},"timecode":90000})", {{25, 1}, 0, false}},
      {R"([{"rate":{"num":25,"den":1}}])", {{24, 1}, 0, false}},
      {R"(25)", {{24, 1}, 0, false}},
      {R"(null)", {{24, 1}, 0, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.film);
    // Rate, origin and drop flag are compared together, so a right origin with the wrong flag
    // still fails.
    EXPECT_EQ(read_film_rate(parse(c.film)), c.tc);
  }
}

// Reading and writing back gives every field of the label its two digits and picks the separator
// from the drop flag. "0:1:0,4" at 60000/1001 is read as drop-frame because of its comma, counts
// 3600 + 4 - 4 = 3600 frames and comes back as "00:01:00;04".
TEST(TimecodeFilm, NormalisedRateAndOrigin) {
  struct Case {
    std::string film;
    std::string rate;
    std::string origin;
  };
  const std::vector<Case> cases = {
      {R"({"fps":29.97})", R"({"num":30000,"den":1001})", "00:00:00;00"},
      {R"({"fps":25.0,"timecode":"1:0:0:0"})", R"({"num":25,"den":1})", "01:00:00:00"},
      {R"({"rate":{"num":60000,"den":1001},"timecode":"0:1:0,4"})",
       R"({"num":60000,"den":1001})", "00:01:00;04"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.film);
    // The first film has no "timecode", yet its origin is written out, so a caller gets an
    // explicit label even where the document holds none.
    const auto [rate, origin] = timecode_json(read_film_rate(parse(c.film)));
    EXPECT_EQ(rate.dump(), c.rate);
    EXPECT_EQ(origin, c.origin);
  }
}

// Each test runs against a fresh temporary library, with the command reached through its table
// entry. That way the decoding of arguments and the shape of the reply are tested along with the
// change to film.json.
class SetTimecode : public ::testing::Test {
 protected:
  // The members below are already built when this body runs, so the table can be filled and the
  // studio handed to the app's state here.
  SetTimecode() {
    install_timecode(table);
    host.state.manage(studio);
  }

  // The reply is an object with one of three keys: "ok" with the stored label, "err" with an error
  // object, or "refused" with a text when the arguments could not be decoded.
  Json call(Json args) { return testing::call_entry(table, host.app, "set_timecode", std::move(args)); }

  // Sends the three arguments as texts. Tests for missing or wrongly typed arguments use call
  // directly.
  Json set(std::string_view id, std::string_view origin, std::string_view display) {
    return call({{"id", id}, {"origin", origin}, {"display", display}});
  }

  // Called several times with the same id by the table test below, so it must work on a project
  // that already exists and replace its film.json.
  fs::path film_file(std::string_view id, std::string_view text) {
    const fs::path folder = make_project(library, id);
    write_text(folder / "film.json", text);
    return folder / "film.json";
  }

  // Declaration order matters: library is built from dir, and studio from both. Destruction runs
  // the other way, so dir goes last, after whatever was built on it.
  TempDir dir;
  fs::path library = dir / "library";
  std::shared_ptr<Studio> studio = make_studio(dir, library);
  testing::DoubledApp host;
  CommandTable table;
};

TEST_F(SetTimecode, IsALightCommand) {
  // An assertion rather than an expectation, because the next lines index the first entry and must
  // not run on an empty table.
  ASSERT_EQ(table.entries().size(), 1u);
  EXPECT_EQ(table.entries()[0].name, "set_timecode");
  EXPECT_EQ(table.entries()[0].mode, CommandMode::Light);
}

// Each case rewrites a whole film.json. Keys already present keep their place and get the new
// value there, missing ones are appended with "timecode" before "timeDisplay", and unrelated
// values such as null or an empty array are carried over.
TEST_F(SetTimecode, StoresTheCanonicalLabelAndTheDisplay) {
  struct Case {
    std::string before;
    std::string origin;
    std::string display;
    std::string answer;
    std::string after;
  };
  // The label is stored in its canonical form, not as typed: " 1:0:0:0 " becomes "01:00:00:00",
  // and "0:10:0.0" at 29.97 becomes "00:10:00;00" because the dot marks drop-frame. In the last
  // case frame 24 is accepted since the label is read at 25 frames per second, while the unusable
  // 1/3 stays in the file.
  const std::vector<Case> cases = {
      {"{\n  \"fps\": 25.0,\n  \"rate\": {\n    \"num\": 25,\n    \"den\": 1\n  },\n"
       "  \"timecode\": \"00:00:00:00\",\n  \"frames\": 250,\n  \"bedLufs\": null,\n"
       "  \"ai\": []\n}\n",
       " 1:0:0:0 ", "tc", "01:00:00:00",
       "{\n  \"fps\": 25.0,\n  \"rate\": {\n    \"num\": 25,\n    \"den\": 1\n  },\n"
       "  \"timecode\": \"01:00:00:00\",\n  \"frames\": 250,\n  \"bedLufs\": null,\n"
       "  \"ai\": [],\n  \"timeDisplay\": \"tc\"\n}\n"},
      // A project made without a film: no "rate", no "timecode" yet.
      {R"({"fps":29.97,"timeDisplay":"tc","frames":10})", "0:10:0.0", "seconds",
       "00:10:00;00",
       "{\n  \"fps\": 29.97,\n  \"timeDisplay\": \"seconds\",\n  \"frames\": 10,\n"
       "  \"timecode\": \"00:10:00;00\"\n}\n"},
      // The stored rate wins over "fps", and stays as it is.
      {R"({"fps":25.0,"rate":{"num":60000,"den":1001},"timecode":"x"})", "00:01:00;04", "tc",
       "00:01:00;04",
       "{\n  \"fps\": 25.0,\n  \"rate\": {\n    \"num\": 60000,\n    \"den\": 1001\n  },\n"
       "  \"timecode\": \"00:01:00;04\",\n  \"timeDisplay\": \"tc\"\n}\n"},
      // A rate that rounds to no frames per second falls back to "fps".
      {R"({"fps":25.0,"rate":{"num":1,"den":3}})", "00:00:00:24", "tc", "00:00:00:24",
       "{\n  \"fps\": 25.0,\n  \"rate\": {\n    \"num\": 1,\n    \"den\": 3\n  },\n"
       "  \"timecode\": \"00:00:00:24\",\n  \"timeDisplay\": \"tc\"\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const fs::path file = film_file("film", c.before);
    EXPECT_EQ(set("film", c.origin, c.display), (Json{{"ok", c.answer}}));
    // The text is compared byte for byte, so key order, two-space indentation, the final newline
    // and the spelling 25.0 are part of the expectation.
    EXPECT_EQ(read_text(file), c.after);
  }
}

TEST_F(SetTimecode, WaitsForTheProjectsDocumentsLock) {
  const std::string before = R"({"fps":25.0})";
  const fs::path file = film_file("film", before);
  // The optional lets the lock be given up in the middle of the test, before the end of the scope.
  std::optional<ProjectLock> held(lock_project(file.parent_path()).value());
  // The call needs its own thread: this one has to stay free to release the lock that the call
  // waits for.
  std::thread setter([&] { EXPECT_EQ(set("film", "01:00:00:00", "tc"), (Json{{"ok", "01:00:00:00"}})); });
  // However long the setter runs meanwhile, it cannot touch film.json while another
  // writer of the project's documents (the voice level, say) holds the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A setter thread that starts late cannot make this fail, since the file is unchanged then too.
  EXPECT_EQ(read_text(file), before);
  // The lock must go before the join, or the join would wait for a setter that is itself waiting
  // for the lock.
  held.reset();
  setter.join();
  EXPECT_EQ(read_text(file),
            "{\n  \"fps\": 25.0,\n  \"timecode\": \"01:00:00:00\",\n  \"timeDisplay\": \"tc\"\n}\n");
}

// Every refusal is provoked first and the files are compared only at the end, so a write by any
// one of the calls would show up there.
TEST_F(SetTimecode, RefusalsLeaveFilmJsonUntouched) {
  const std::string film25 = R"({"fps":25.0,"rate":{"num":25,"den":1},"timecode":"00:00:00:00"})";
  film_file("film", film25);
  film_file("array", "[1, 2]");
  film_file("broken", R"({"fps":)");
  // A project folder that has no film.json.
  make_project(library, "bare");
  // The reverse: a film.json in a folder that make_project did not set up, which is reported as a
  // missing project.
  write_text(library / "nofolder" / "film.json", film25);
  struct Case {
    std::string id;
    std::string origin;
    std::string display;
    std::string error;
  };
  // At 25/1 the frame field runs from 0 to 24, so "01:00:00:25" is a format error that quotes the
  // label. The semicolon is refused by its own code because 25/1 has no drop-frame count.
  const std::vector<Case> cases = {
      {"film", "01:00:00:00", "TC",
       R"({"code":"request.invalid","params":{"detail":"time display is tc or seconds"}})"},
      {"film", "01:00:00:00", "",
       R"({"code":"request.invalid","params":{"detail":"time display is tc or seconds"}})"},
      {"film", "01:00:00;00", "tc", R"({"code":"timecode.dropRate"})"},
      {"film", "01:00:00:25", "tc",
       R"({"code":"timecode.format","params":{"tc":"01:00:00:25"}})"},
      {"film", "", "seconds", R"({"code":"timecode.format","params":{"tc":""}})"},
      {"bare", "01:00:00:00", "tc",
       R"({"code":"project.fileMissing","params":{"file":"film.json"}})"},
      {"array", "01:00:00:00", "tc",
       R"({"code":"project.fileInvalid","params":{"file":"film.json","detail":"not an object"}})"},
      {"nofolder", "01:00:00:00", "tc", R"({"code":"project.missing"})"},
      {"Film", "01:00:00:00", "tc",
       R"({"code":"request.invalid","params":{"detail":"bad project id"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.origin + " " + c.display);
    EXPECT_EQ(set(c.id, c.origin, c.display), (Json{{"err", parse(c.error)}}));
  }
  // Handled outside the table because only the code and the file name are compared here, not the
  // whole error object.
  const Json broken = set("broken", "01:00:00:00", "tc");
  EXPECT_EQ(broken["err"]["code"], "file.corrupt") << broken.dump();
  EXPECT_EQ(broken["err"]["params"]["file"], "film.json") << broken.dump();

  EXPECT_EQ(read_text(library / "film" / "film.json"), film25);
  EXPECT_EQ(read_text(library / "array" / "film.json"), "[1, 2]");
  EXPECT_EQ(read_text(library / "broken" / "film.json"), R"({"fps":)");
  // A refused call must not create the file it found missing.
  EXPECT_FALSE(fs::exists(library / "bare" / "film.json"));
  EXPECT_EQ(read_text(library / "nofolder" / "film.json"), film25);
}

// Calls the function behind the command directly, with a studio whose library is not set. The
// valid label and display leave the library as the only reason to refuse.
TEST_F(SetTimecode, NeedsAChosenLibrary) {
  auto refused = set_film_timecode(*make_studio(dir, std::nullopt), "film", "1:0:0:0", "tc");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), error_new(ErrorCode::LibraryNotChosen));
}

// A missing key and a value of the wrong type are both refused while the arguments are decoded,
// with a text that names the argument, and not as an "err" object.
TEST_F(SetTimecode, ArgumentsAreTextsByTheirKeys) {
  film_file("film", R"({"fps":25.0})");
  struct Case {
    Json args;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {{{"origin", "1:0:0:0"}, {"display", "tc"}},
       "invalid args `id` for command `set_timecode`: command set_timecode missing required "
       "key id"},
      {{{"id", "film"}, {"display", "tc"}},
       "invalid args `origin` for command `set_timecode`: command set_timecode missing "
       "required key origin"},
      {{{"id", "film"}, {"origin", "1:0:0:0"}},
       "invalid args `display` for command `set_timecode`: command set_timecode missing "
       "required key display"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(call(c.args), (Json{{"refused", c.refusal}}));
  }
  // An explicit null is refused like a number or an array. Only the start of the message is
  // compared, as the rest may depend on the type found.
  for (const Json& wrong : {Json(3600), Json(nullptr), Json::array()}) {
    SCOPED_TRACE(wrong.dump());
    const Json reply = call({{"id", "film"}, {"origin", wrong}, {"display", "tc"}});
    // Stops the test before the next line reads a text from a key that may be absent.
    ASSERT_TRUE(reply.contains("refused")) << reply.dump();
    EXPECT_TRUE(reply["refused"].get<std::string>().starts_with(
        "invalid args `origin` for command `set_timecode`: "));
  }
  EXPECT_EQ(read_text(library / "film" / "film.json"), R"({"fps":25.0})");
}

}  // namespace
}  // namespace dubdesk
