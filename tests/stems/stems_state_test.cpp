// The stems record and the stems' state on real folders: complete or not, current source,
// known model and version, and the record's accepted forms and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auto/catalogue.hpp"
#include "core/process/scratch_folder.hpp"
#include "stems/separation_models.hpp"
#include "stems/stems_record.hpp"
#include "stems/stems_state.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Writes stems folders and records into scratch folders and checks which model digests count, how
// a record is read and written, and how the two combine into a state. None means that a stem or a
// usable record is lacking; stale means that both are there but the source, version or model is
// not a current one. Expected digests are looked up in the built-in catalogue by pack and file
// name, so the cases follow the catalogue when it changes. A file name it lacks adds a test
// failure and gives an empty text.
std::string digest_of(std::string_view pack, std::string_view name) {
  const CataloguePack found = model_pack(builtin_catalogue(), pack).value();
  for (const auto& file : found.files) {
    if (file->name == name) return file->sha256;
  }
  ADD_FAILURE() << "no " << name << " in " << pack;
  return {};
}

TEST(SeparationModels, AreBothSeparationFilesAndTheDemoVoiceStemWhoseDigestsAreKnown) {
  // Repeats one digit 64 times, the length of a SHA-256 in hex, so that each file can be told by
  // its letter in the expected list.
  const auto file = [](std::string name, char digit) {
    return std::make_shared<const ModelFile>(
        ModelFile{std::move(name), "https://127.0.0.1/m", std::string(64, digit), 1});
  };
  const Catalogue catalogue{{
      {"separate", "MIT", {file("htdemucs.onnx", 'a')}},
      {"demo", "CC-BY", {file("film-demo.mp4", 'b'), file("film-voice.flac", 'c')}},
      {"separateFilm", "MIT", {file("bandit.onnx", 'd')}},
  }};
  // The order is part of the check: "separateFilm", then "separate", then the demo voice, although
  // the catalogue lists "separateFilm" last. The demo film, digest b, is in a known pack and still
  // does not count.
  EXPECT_EQ(separation_model_digests(catalogue),
            (std::vector<std::string>{std::string(64, 'd'), std::string(64, 'a'), std::string(64, 'c')}));

  // A digest the maker has not published is claimed by no record.
  const Catalogue unpublished{{{"separate", "MIT", {file("htdemucs.onnx", '0')}},
                               {"demo", "CC-BY", {file("film-voice.flac", '0')}}}};
  EXPECT_EQ(separation_model_digests(unpublished), std::vector<std::string>{});
  // The built-in catalogue yields a single digest, so a record naming any other model cannot be
  // ready with it.
  EXPECT_EQ(separation_model_digests(builtin_catalogue()),
            std::vector<std::string>{digest_of("separate", "htdemucs.onnx")});
}

// The source and model go in without escaping, so callers must pass texts free of quotes and
// backslashes.
std::string record_text(int v, const std::string& source, const std::string& model) {
  return R"({"v":)" + std::to_string(v) + R"(,"source":")" + source + R"(","model":")" + model +
         R"(","length":480000})";
}

TEST(StemsState, IsNoneStaleOrReady) {
  const std::string model = digest_of("separate", "htdemucs.onnx");
  // The key is compared as a whole: "film.mov:0:1000:17" in a record differs from this one in the
  // stream alone, and that already makes the stems stale.
  const std::string key = "film.mov:1:1000:17";
  // The stems hold just the word "flac" and still count as ready, so the state rests on the files
  // being there and not on their sound.
  const auto stems = [](const test::ScratchFolder& dir, const std::string& record) {
    dir.write("stems/original.json", record);
    for (const char* stem : {"original-voice.flac", "original-music.flac", "original-effects.flac"}) {
      dir.write(std::string("stems/") + stem, "flac");
    }
  };
  struct StateCase {
    const char* name;
    std::function<void(const test::ScratchFolder&)> setup;
    // Empty when the project has no source at present; stems that were complete are then stale,
    // not gone.
    std::optional<std::string> key;
    SeparationState state;
  };
  // Most cases start from the complete set and spoil one thing. Damage to the files or to the
  // record's form gives none, while a well-formed record with an outdated value gives stale. The
  // lambdas capture by reference, which holds because the helper, key and model outlive the table.
  const std::vector<StateCase> cases = {
      {"no stems folder", nullptr, key, SeparationState::None},
      {"complete and current", [&](auto& dir) { stems(dir, record_text(1, key, model)); }, key,
       SeparationState::Ready},
      {"a stem gone", [&](auto& dir) {
         stems(dir, record_text(1, key, model));
         fs::remove(dir / "stems/original-effects.flac");
       }, key, SeparationState::None},
      {"a stem that is a folder", [&](auto& dir) {
         stems(dir, record_text(1, key, model));
         fs::remove(dir / "stems/original-music.flac");
         fs::create_directories(dir / "stems/original-music.flac");
       }, key, SeparationState::None},
      {"no record", [&](auto& dir) {
         stems(dir, "{}");
         fs::remove(dir / "stems/original.json");
       }, key, SeparationState::None},
      {"a damaged record", [&](auto& dir) { stems(dir, "{\"v\":1,"); }, key, SeparationState::None},
      {"a model given twice",
       [&](auto& dir) { stems(dir, R"({"v":1,"source":"s","model":"m","model":"m","length":0})"); }, key,
       SeparationState::None},
      {"another source", [&](auto& dir) { stems(dir, record_text(1, "film.mov:0:1000:17", model)); }, key,
       SeparationState::Stale},
      {"no source now", [&](auto& dir) { stems(dir, record_text(1, key, model)); }, std::nullopt,
       SeparationState::Stale},
      {"another version", [&](auto& dir) { stems(dir, record_text(2, key, model)); }, key,
       SeparationState::Stale},
      {"an unknown model", [&](auto& dir) { stems(dir, record_text(1, key, std::string(64, 'f'))); }, key,
       SeparationState::Stale},
      {"a model whose digest is unpublished",
       [&](auto& dir) { stems(dir, record_text(1, key, std::string(64, '0'))); }, key,
       SeparationState::Stale},
      {"a record as an array",
       [&](auto& dir) { stems(dir, R"([1,")" + key + R"(",")" + model + R"(",0])"); }, key,
       SeparationState::Ready},
      {"a record with a key more", [&](auto& dir) {
         stems(dir, R"({"extra":[],"length":5,"model":")" + model + R"(","source":")" + key + R"(","v":1})");
       }, key, SeparationState::Ready},
  };
  for (const StateCase& c : cases) {
    // A new folder for each case keeps one case's stems from completing the next.
    test::ScratchFolder dir;
    if (c.setup) c.setup(dir);
    // The view points into the case's own key, which outlives the call. Both branches need the
    // same optional type, hence the explicit conversion.
    const std::optional<std::string_view> current =
        c.key ? std::optional<std::string_view>(*c.key) : std::nullopt;
    // Comparing the states as text makes a failure print their names.
    EXPECT_EQ(separation_state_text(stems_state(dir.path(), current, builtin_catalogue())),
              separation_state_text(c.state))
        << c.name;
  }
}

// The models that count are those of the catalogue the program runs with, not the built-in
// one: a test table's demo voice stem makes its stems ready.
TEST(StemsState, KnowsTheModelsOfTheCatalogueGiven) {
  const std::string voice(64, 'c');
  // The table has no separation pack at all, so the demo voice stem's digest is the only one that
  // can match.
  const Catalogue table{{{"demo", "CC-BY",
                          {std::make_shared<const ModelFile>(
                              ModelFile{"film-voice.flac", "https://127.0.0.1/v", voice, 1})}}}};
  test::ScratchFolder dir;
  dir.write("stems/original.json", record_text(1, "film.mov:0:1:2", voice));
  for (const char* stem : {"original-voice.flac", "original-music.flac", "original-effects.flac"}) {
    dir.write(std::string("stems/") + stem, "flac");
  }
  // The folder and key stay the same for both calls; the catalogue alone turns ready into stale.
  EXPECT_EQ(stems_state(dir.path(), "film.mov:0:1:2", table), SeparationState::Ready);
  EXPECT_EQ(stems_state(dir.path(), "film.mov:0:1:2", builtin_catalogue()), SeparationState::Stale);
}

TEST(StemsRecord, IsWrittenOneMemberALineAndReadsBack) {
  test::ScratchFolder dir;
  // The quotes in the film's name show that the writer escapes the source, which the comparison
  // below expects as \" in the file.
  const StemsRecord record{1, "film \"one\".mov:0:12:34", std::string(64, 'e'), 1296000};
  ASSERT_TRUE(write_separation_record(dir / "original.json", record));
  // The exact bytes are compared: member order, two spaces of indentation and the newline at the
  // end.
  EXPECT_EQ(dir.read("original.json"),
            "{\n  \"v\": 1,\n  \"source\": \"film \\\"one\\\".mov:0:12:34\",\n  \"model\": \"" +
                std::string(64, 'e') + "\",\n  \"length\": 1296000\n}\n");
  EXPECT_EQ(load_stems_record(dir / "original.json").value(), record);
  // A folder where the file should be is a write failure, and nothing is left beside it.
  fs::create_directories(dir / "taken.json");
  // A file cannot take the place of the folder made above, so the write must report failure
  // through its status.
  const Status refused = write_separation_record(dir / "taken.json", record);
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_code(refused.error().code), "file.writeFailed");
}

TEST(StemsRecord, ReadsBothFormsAndRefusesTheRest) {
  struct RecordCase {
    const char* text;  // nullptr: no file
    std::string answer;
  };
  // The numbers mark the limits: a length may reach 18446744073709551615, which is 2^64 - 1, and a
  // version 4294967295, which is 2^32 - 1, while 4294967296 is refused. An object may have its
  // members in any order and an unknown one besides, but a known member given twice is corrupt. An
  // array has no names to go by, so it needs exactly four values in the order version, source,
  // model, length.
  const std::vector<RecordCase> cases = {
      {nullptr, "none"},
      {R"({"model":"m","length":18446744073709551615,"v":1,"source":"s","more":1})",
       R"(["s","m",18446744073709551615])"},
      {R"([4294967295,"s","m",0])", R"(["s","m",0])"},
      {R"({"v":1,"source":"s","model":"m","model":"n","length":0})", "file.corrupt"},
      {R"({"v":1,"source":"s","model":"m"})", "file.corrupt"},
      {R"({"v":1,"source":"s","model":"m","length":-1})", "file.corrupt"},
      {R"({"v":1,"source":"s","model":"m","length":1.5})", "file.corrupt"},
      {R"({"v":4294967296,"source":"s","model":"m","length":0})", "file.corrupt"},
      {R"({"v":1,"source":2,"model":"m","length":0})", "file.corrupt"},
      {R"([1,"s","m"])", "file.corrupt"},
      {R"([1,"s","m",0,0])", "file.corrupt"},
      {R"({"v":1,"source":"s","model":"m","length":0} x)", "file.corrupt"},
      {"\"v\"", "file.corrupt"},
  };
  for (const RecordCase& c : cases) {
    test::ScratchFolder dir;
    if (c.text != nullptr) dir.write("original.json", c.text);
    const auto record = load_stems_record(dir / "original.json");
    std::string answer;
    // There are three outcomes to tell apart: an error gives its code, a missing file is a success
    // with an empty value, and a record gives its members.
    if (!record) {
      answer = std::string(error_code(record.error().code));
      // The error names the file alone, without the folder it lies in.
      EXPECT_EQ(record.error().params.at("file"), "original.json") << c.text;
      EXPECT_FALSE(error_detail(record.error()).empty()) << c.text;
    } else if (!*record) {
      answer = "none";
    } else {
      // The version is left out of the answer, so the second array case shows only that 4294967295
      // was accepted.
      answer = compact(Json::array({(*record)->source, (*record)->model, (*record)->length}));
    }
    EXPECT_EQ(answer, c.answer) << (c.text ? c.text : "no file");
  }
  // A record that cannot be read is an error of its own; the project's reader gives none.
  test::ScratchFolder dir;
  // A folder at the record's path exists but cannot be read as a file, which sets this error apart
  // from both a missing and a corrupt record.
  fs::create_directories(dir / "stems/original.json");
  const auto unreadable = load_stems_record(dir / "stems/original.json");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(error_code(unreadable.error().code), "file.unreadable");
  // This reader takes the project folder, finds the record under "stems" itself, and answers with
  // an empty value where the loader above gives an error.
  EXPECT_FALSE(read_stems_record(dir.path()));
}

}  // namespace
}  // namespace dubdesk
