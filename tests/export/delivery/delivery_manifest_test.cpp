// The delivery manifest built from a context as the builder fills it, and its file text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "export/delivery/delivery_manifest.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

// Everything a DeliveryContext borrows, with a two-role script (one role listed twice,
// one with no clip) and a clip whose role the script does not know.
struct ContextParts {
  // Declared first because the paths below are initialised from it. The context borrows these
  // members, so a ContextParts must outlive the contexts made from it.
  testing::TempFolder dir;
  PackageOptions options;
  std::vector<PlanFile> files;
  std::vector<RawTake> raw_takes;
  DeliveryProgress progress = [](std::uint64_t, std::uint64_t, std::string_view) { return Status{}; };
  std::filesystem::path staging = dir.path();
  std::filesystem::path destination = dir.path();
  BwfSettings bwf;
  std::filesystem::path processed = dir.path();
  LineFileSettings line_files;
  std::filesystem::path project_folder = dir.path();
  double fps = 25.0;
  // 90000 frames at 25 per second are 3600 seconds, hence the origin 01:00:00:00.
  Timecode timecode{{25, 1}, 90000, false};
  Json project = Json::parse(R"({"title": 1984})");
  // There is no fxHash, so the manifest must show null for it, while fx and the empty roleFx are
  // copied as they are.
  Json cues = Json::parse(R"({"created": "2025-01-02T03:04:05Z", "fx": {"eq": [1, 2]}, "roleFx": []})");
  // The manifest keeps this order and the repeat: R1, R2, R1. The id 7 is not a string and ZZ is
  // not in the role map, so both are left out.
  Json script = Json::parse(R"({"roles": [{"id": "R1"}, {"id": "R2"}, {"id": 7}, {"id": "R1"}, {"id": "ZZ"}]})");
  RoleMap roles = {{"R1", {"R1", "Anna", "Kate"}}, {"R2", {"R2", "Bo", ""}}};
  std::vector<std::string> missing = {"L9"};

  ContextParts() {
    PlanFile one;
    one.line = "L1";
    one.role = roles["R1"];
    one.take = "L1_t1.wav";
    one.path = "voices/R1/L1.wav";
    one.lines_path = "lines/L1.wav";
    one.start = -480;
    one.window = {0, 50};
    one.voice = {10, 40};
    one.lufs = -23.0;
    one.inputs = "abc";
    one.qc = {"before_film"};
    PlanFile lost = one;
    lost.line = "L2";
    lost.role = ScriptRole{"QQ", "Gone", ""};
    // NaN has no JSON form and must come out as null, the same as the loudness reset for the third
    // file.
    lost.lufs = NAN;
    lost.changed = false;
    lost.qc = {};
    PlanFile bare = one;
    bare.line = "L3";
    bare.role.reset();
    bare.lufs.reset();
    files = {one, lost, bare};
    // The two flags differ, so the raw take test notices if chosen and comp are swapped.
    raw_takes = {{"L1", roles["R1"], "L1_t2.wav", "raw/R1/alt/L1_t2.wav", false, true, 4, std::nullopt, "n"}};
  }

  DeliveryContext context() const {
    // The values are matched by position, so their order must follow the fields of
    // DeliveryContext. options.raw is read at this call, so a test sets its options beforehand.
    return {options, files, raw_takes, progress, staging, destination, bwf, processed, line_files,
            project_folder, fps, timecode, options.raw, "proj", project, "2025-03-01T09:05:07Z", 3,
            "{role}_{line}", cues, script, roles, missing};
  }
};

// Expected entry for one clip, with the values the three files share filled in. The keys stand in
// manifest order because the comparison is by text.
Json clip(const char* cue, Json role, Json line, bool changed, Json lufs, Json qc) {
  return {{"cue", cue},          {"roleId", role},          {"take", "L1_t1.wav"},
          {"file", "voices/R1/L1.wav"}, {"line", line},    {"inputs", "abc"},
          {"changed", changed},  {"startSample", -480},     {"tcIn", "01:00:00:00"},
          {"tcOut", "01:00:02:00"}, {"voiceTcIn", "01:00:00:10"}, {"voiceTcOut", "01:00:01:15"},
          {"lufs", lufs},        {"qc", qc}};
}

Json role_entry(const char* id, const char* name, const char* actor, std::uint64_t clips) {
  return {{"id", id}, {"name", name}, {"actor", actor}, {"folder", std::string("voices/") + id}, {"clips", clips}};
}

// The files have a lines_path and there is a raw take, yet with both options off line, raw and
// rawTakes are null. R1 counts one clip, L1, since L2 belongs to QQ and L3 has no role.
TEST(DeliveryManifest, ListsRolesClipsAndCopiedValuesWithOptionsOff) {
  ContextParts parts;
  const Json manifest = delivery_manifest(parts.context());
  const Json expected = {
      {"project", "proj"},
      {"title", 1984},
      {"created", "2025-03-01T09:05:07Z"},
      {"rev", 3},
      {"template", "{role}_{line}"},
      {"processed", "2025-01-02T03:04:05Z"},
      {"fps", 25.0},
      {"sampleRate", 48000},
      {"timecodeOrigin", "01:00:00:00"},
      {"fx", {{"eq", {1, 2}}}},
      {"fxHash", nullptr},
      {"roleFx", Json::array()},
      {"roles", {role_entry("R1", "Anna", "Kate", 1), role_entry("R2", "Bo", "", 0),
                 role_entry("R1", "Anna", "Kate", 1)}},
      {"clips", {clip("L1", "R1", nullptr, true, -23.0, {"before_film"}),
                 clip("L2", "QQ", nullptr, false, nullptr, Json::array()),
                 clip("L3", nullptr, nullptr, true, nullptr, {"before_film"})}},
      {"missing", {"L9"}},
      {"raw", nullptr},
      {"files", {{"cueSheet", "cue-sheet.csv"}, {"srt", "voice.srt"}, {"vtt", "voice.vtt"}, {"rawTakes", nullptr}}},
  };
  // Comparing the dumped text also checks the key order and that 25.0 is not written as 25.
  EXPECT_EQ(manifest.dump(2), expected.dump(2));
}

TEST(DeliveryManifest, LinesAndRawOnAndAbsentDocuments) {
  ContextParts parts;
  parts.options.lines = true;
  parts.options.raw = true;
  parts.project = nullptr;
  // An array where an object is expected has no fields to copy, so processed, fx, fxHash and
  // roleFx become null instead of failing.
  parts.cues = Json::array();
  parts.script = Json::object();
  // JSON has no infinity, so this rate must be written as null.
  parts.fps = INFINITY;
  const Json manifest = delivery_manifest(parts.context());
  for (const char* key : {"title", "processed", "fps", "fx", "fxHash", "roleFx"}) {
    EXPECT_TRUE(manifest[key].is_null()) << key;
  }
  EXPECT_EQ(manifest["roles"], Json::array());
  EXPECT_EQ(manifest["clips"][0]["line"], "lines/L1.wav");
  EXPECT_EQ(manifest["files"]["rawTakes"], "raw/takes.csv");
  const Json raw = Json::array({{{"cue", "L1"}, {"roleId", "R1"}, {"take", "L1_t2.wav"},
                                 {"file", "raw/R1/alt/L1_t2.wav"}, {"chosen", false}, {"comp", true},
                                 {"rating", 4}, {"note", "n"}, {"startSample", nullptr}}});
  EXPECT_EQ(manifest["raw"].dump(), raw.dump());
}

TEST(DeliveryManifest, FileIsThePrettyTextWithFloatsKept) {
  ContextParts parts;
  // Staging and destination both point at dir here, so the manifest is found directly in it.
  ASSERT_TRUE(write_delivery_manifest(parts.context()));
  const std::string text = testing::read_bytes(parts.dir / "manifest.json");
  EXPECT_EQ(text, delivery_manifest(parts.context()).dump(2) + "\n");
  EXPECT_NE(text.find("\n  \"fps\": 25.0,\n"), std::string::npos);
  EXPECT_NE(text.find("\"lufs\": -23.0,"), std::string::npos);
  // A search backwards from position 0 can match only at the very start, so this pins the first
  // two keys and the two-space indent.
  EXPECT_EQ(text.rfind("{\n  \"project\": \"proj\",\n  \"title\": 1984,", 0), 0u);
}

}  // namespace
}  // namespace dubdesk
