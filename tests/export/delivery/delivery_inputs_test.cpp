// The readers of a delivery's documents, the duplicate check and free folder names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "export/delivery/delivery_inputs.hpp"
#include "process/processed_cues.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// read_cues has three outcomes, folded into one string per case: an error, success with no
// document, or a document. Text that does not parse is an error; text that parses but lacks the
// integer 2 as its format, such as 2.0 or "2", counts as no cues.
TEST(DeliveryInputs, CuesCountOnlyWithTheWholeFormatNumberTwo) {
  const testing::TempFolder dir;
  struct Case {
    std::string text;  // empty: no file
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"", "none"},
      {R"({"format":2,"cues":[{"line":"L1"}]})", "cues 1"},
      {R"({"format":2})", "cues 0"},
      {R"({"format":1,"cues":[]})", "none"},
      {R"({"format":"2","cues":[]})", "none"},
      {R"({"format":2.0,"cues":[]})", "none"},
      {R"([2])", "none"},
      {R"({"format":2,)", "error file.corrupt"},
  };
  for (const auto& c : cases) {
    // Clears the cues of the case before, so an empty text means no file wherever it stands in the
    // list.
    fs::remove_all(dir / "processed");
    if (!c.text.empty()) dir.write(dir / "processed/cues.json", c.text);
    const auto read = read_cues(dir.path());
    std::string got;
    // compact gives the code as a JSON string with its quotes. substr drops the opening one and
    // the check after this chain drops the closing one.
    if (!read) got = "error " + compact(serialize_app_error(read.error())["code"]).substr(1);
    else if (!*read) got = "none";
    else got = "cues " + std::to_string(index_cues_by_line(**read).size());
    if (!got.empty() && got.back() == '"') got.pop_back();
    EXPECT_EQ(got, c.outcome) << c.text;
  }
}

TEST(DeliveryInputs, ScriptRolesAreReadTrimmedAndBadIdsRefused) {
  const auto roles = read_script_roles(parse(
      R"({"roles":[{"id":"R1","name":"  Анна\u3000","actor":7},{"id":"b2","actor":" Ola "},)"
      R"({"id":"R1","name":"Second"}]})"));
  ASSERT_TRUE(roles.has_value());
  EXPECT_EQ(roles->size(), 2u);
  // The later R1 replaces the earlier one, and an actor that is absent reads as empty text.
  EXPECT_EQ(roles->at("R1"), (ScriptRole{"R1", "Second", ""}));
  EXPECT_EQ(roles->at("b2"), (ScriptRole{"b2", "", "Ola"}));
  EXPECT_EQ(read_script_roles(parse(R"({"roles":[{"id":"x","name":"\tA b \n"}]})"))->at("x").name, "A b");
  // Roles that are absent or not an array give an empty map, not a refusal.
  EXPECT_TRUE(read_script_roles(parse(R"({"roles":{}})"))->empty());
  EXPECT_TRUE(read_script_roles(parse(R"({})"))->empty());

  // In order: 17 letters, empty, a hyphen, a letter outside ASCII, a number, no id, and an entry
  // that is not an object. Each follows the good id "ok", so one bad entry refuses the whole list.
  for (const char* bad : {R"({"id":"abcdefghijklmnopq"})", R"({"id":""})", R"({"id":"a-b"})",
                          R"({"id":"é"})", R"({"id":7})", R"({"name":"x"})", R"("R1")"}) {
    const auto refused = read_script_roles(parse(std::string(R"({"roles":[{"id":"ok"},)") + bad + "]}"));
    ASSERT_FALSE(refused.has_value()) << bad;
    EXPECT_EQ(compact(serialize_app_error(refused.error())),
              R"({"code":"cast.invalid","params":{"detail":"bad role id"}})");
  }
  // Sixteen letters are still accepted, one fewer than the first refused id.
  EXPECT_TRUE(read_script_roles(parse(R"({"roles":[{"id":"abcdefghijklmnop"}]})")).has_value());
}

TEST(DeliveryInputs, IndexesKeepTheLaterEntryAndSkipMalformedOnes) {
  const Json cues = parse(R"({"cues":[{"line":"L1","n":1},{"line":7},"x",{"line":"L2"},{"line":"L1","n":2}]})");
  const auto by_line = index_cues_by_line(cues);
  // L1 and L2 remain; the numeric line and the bare string are skipped without an error.
  EXPECT_EQ(by_line.size(), 2u);
  EXPECT_EQ(by_line.at("L1")->at("n"), 2);

  const Json clips = parse(
      R"([{"cue":"L1","file":"a.wav","inputs":"k1"},{"cue":"L2","file":"b.wav"},)"
      R"({"cue":"L1","file":"c.wav","inputs":"k2"},{"cue":"L3","file":1,"inputs":"k"}])");
  const auto previous = index_previous_clips(clips, true);
  // L2 has no inputs and L3 has a number as its file, so neither counts; of the two L1 clips the
  // later wins.
  ASSERT_EQ(previous.size(), 1u);
  EXPECT_EQ(previous.at("L1").file, "c.wav");
  EXPECT_EQ(previous.at("L1").inputs, "k2");
  EXPECT_TRUE(index_previous_clips(clips, false).empty());
  EXPECT_TRUE(index_previous_clips(parse(R"({"cue":"L1"})"), true).empty());
}

// A line is left out when its cut field is present and not null, so false cuts it just as 3 does.
// The entry 7 has no such field and stays, so callers can meet values that are not objects.
TEST(DeliveryInputs, LiveLinesLeaveOutOnlyTheCutOnes) {
  const Json script = parse(R"({"lines":[{"id":"a"},{"id":"b","cut":null},{"id":"c","cut":3},7,{"id":"d","cut":false}]})");
  std::vector<std::string> live;
  for (const Json* line : live_lines(script)) live.push_back(compact(*line));
  EXPECT_EQ(live, (std::vector<std::string>{R"({"id":"a"})", R"({"id":"b","cut":null})", "7"}));
  EXPECT_TRUE(live_lines(parse(R"({"lines":{}})")).empty());
}

TEST(DeliveryInputs, DuplicateNamesListEveryRepeatAsWritten) {
  const auto names = [](std::vector<std::string> paths) {
    std::vector<PlanFile> files;
    for (auto& path : paths) files.push_back(PlanFile{.path = std::move(path)});
    return duplicate_names(files);
  };
  using List = std::vector<std::string>;
  EXPECT_EQ(names({"voices/R/Anna_L1_t2.wav", "voices/R/anna_l1_t2.wav"}), List{"voices/R/anna_l1_t2.wav"});
  // The first use of a name is not reported, so three spellings of one path give two entries, in
  // list order.
  EXPECT_EQ(names({"voices/_/a.wav", "voices/_/a.wav", "voices/_/A.wav"}),
            (List{"voices/_/a.wav", "voices/_/A.wav"}));
  // Full lower-casing: Cyrillic and the Greek capital sigma meet their small forms.
  EXPECT_EQ(names({"voices/R/ЖАННА.wav", "voices/R/жанна.wav", "voices/R/ΣΑ.wav", "voices/R/σα.wav"}),
            (List{"voices/R/жанна.wav", "voices/R/σα.wav"}));
  // The whole path is compared, so equal file names in different folders do not clash.
  EXPECT_EQ(names({"voices/R1/a.wav", "voices/R2/a.wav"}), List{});
}

TEST(DeliveryInputs, FreeFolderTakesTheFirstUnusedNumberedName) {
  const testing::TempFolder dir;
  fs::create_directories(dir / "x");
  fs::create_directories(dir / "x-2");
  const auto third = create_free_folder(dir.path(), "x");
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(*third, dir / "x-3");
  EXPECT_TRUE(fs::is_directory(*third));

  dir.write(dir / "y", "a file takes the name too");
  EXPECT_EQ(create_free_folder(dir.path(), "y").value(), dir / "y-2");

  // Takes z and z-2 to z-99, 99 names in all; the search must then give up and not go on to z-100.
  for (int n = 1; n <= 99; ++n) fs::create_directory(dir / (n == 1 ? std::string("z") : "z-" + std::to_string(n)));
  const auto full = create_free_folder(dir.path(), "z");
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(compact(serialize_app_error(full.error())),
            compact(Json{{"code", "folder.noFreeName"},
                         {"params", {{"name", "z"}, {"folder", dir.path().string()}}}}));
  EXPECT_FALSE(fs::exists(dir / "z-100"));

  // A missing parent is not created, and the error names the folder that was attempted, gone/x,
  // rather than the parent.
  const auto missing = create_free_folder(dir / "gone", "x");
  ASSERT_FALSE(missing.has_value());
  const Json error = serialize_app_error(missing.error());
  EXPECT_EQ(error["code"], "folder.unwritable");
  EXPECT_EQ(error["params"]["folder"], (dir / "gone/x").string());
  EXPECT_FALSE(error["params"]["detail"].get<std::string>().empty());
}

}  // namespace
}  // namespace dubdesk
