// The master's fingerprint for every profile, with and without its room part, over built
// plans and over a real project whose room tone changes; the lookup of a stored master;
// the work folder of a render and the guard of temporary paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "core/digest.hpp"
#include "core/files.hpp"
#include "core/temp_names.hpp"
#include "export/delivery_profile.hpp"
#include "export/master_cache.hpp"
#include "export/master_fingerprint.hpp"
#include "export/master_work.hpp"
#include "export/mix_render_plan.hpp"
#include "export/plan_fixture.hpp"
#include "export/temp_path.hpp"
#include "session/project_bundle.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Forty hex digits, the same length as a SHA-1 digest written out by sha1_hex.
const std::string kPremaster = "0123456789abcdef0123456789abcdef01234567";

// Sets only the parts of a plan these tests vary; everything else keeps its default. No value for
// bed_mute leaves the plan without a bed, which is different from a bed that is muted or heard.
MixRenderPlan plan_with(std::optional<bool> bed_mute, bool room) {
  MixRenderPlan plan;
  plan.clips.fingerprint = kPremaster;
  if (bed_mute) plan.clips.bed = PlanBed{.kind = BedKind::Original, .mute = *bed_mute};
  // The key has a "|" of its own, so it goes into the text as it stands, without escaping.
  if (room) plan.room = RoomTones{.hpf = "highpass=f=80", .key = "1:2|room-tone-a.wav:3:4:r1"};
  return plan;
}

const DeliveryProfile& fingerprint_profile(std::string_view id) { return delivery_profile(id).value().get(); }

// The expected text is hashed in the test, which fixes the format to the character. Stored masters
// are looked up by this digest, so a changed separator or field order would leave them all
// unfound.
TEST(MasterFingerprint, IsTheDigestOfItsTextForEveryProfile) {
  struct Case {
    const char* profile;
    std::optional<bool> bed_mute;  // none: no bed
    bool room;
    std::string text;
  };
  const std::string stream = kPremaster + "|stream|house preset after Spotify loudness normalization (2024)|1|3";
  const std::string acx = kPremaster + "|acx|ACX audio submission requirements|1|3";
  // Only acx has a part for the room, and only when no bed is heard. With a bed that is not muted,
  // the text is the same with or without room tones. With a muted bed or none it ends in "|no
  // room", or in "|room " followed by the key, a space and the filter. The other profiles ignore
  // the room tones whatever the bed.
  const std::vector<Case> cases = {
      {"stream", std::nullopt, true, stream},
      {"stream", true, false, stream},
      {"podcast", std::nullopt, true, kPremaster + "|podcast|Apple Podcasts audio requirements, ITU-R BS.1770-5|1|3"},
      {"ebu", true, true, kPremaster + "|ebu|EBU R128 v5 (2023-11)|1|3"},
      {"edit", std::nullopt, true, kPremaster + "|edit|handoff, as mixed|1|3"},
      {"acx", false, true, acx},
      {"acx", false, false, acx},
      {"acx", true, false, acx + "|no room"},
      {"acx", std::nullopt, false, acx + "|no room"},
      {"acx", true, true, acx + "|room 1:2|room-tone-a.wav:3:4:r1 highpass=f=80"},
      {"acx", std::nullopt, true, acx + "|room 1:2|room-tone-a.wav:3:4:r1 highpass=f=80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string fingerprint = master_fingerprint(plan_with(c.bed_mute, c.room), fingerprint_profile(c.profile));
    EXPECT_EQ(fingerprint, sha1_hex(c.text));
    EXPECT_EQ(fingerprint.size(), 40u);
  }
  // Two profiles that differ only in their id.
  DeliveryProfile renamed = fingerprint_profile("stream");
  renamed.id = "stream2";
  EXPECT_NE(master_fingerprint(plan_with(std::nullopt, false), renamed),
            master_fingerprint(plan_with(std::nullopt, false), fingerprint_profile("stream")));
}

TEST(MasterFingerprint, MovesWithTheRoomToneForAcxAlone) {
  const testing::MediaShelf& media = testing::MediaShelf::get();
  const testing::TempFolder dir;
  const fs::path folder = dir / "film";
  testing::write_plan_project(dir, folder);  // no picture: the plan has no bed
  media.copy("long.wav", folder / "room-tone.wav");
  const Studio studio(dir / "settings.json", dir.path(), Result<fs::path>(media.tool), dir / "library");
  // Loads the project anew on each call, both because the plan takes the bundle by move and
  // because changes on disk must be seen.
  const auto fingerprints = [&] {
    auto bundle = load_project_bundle(folder);
    EXPECT_TRUE(bundle);
    auto plan = mix_render_plan(studio, builtin_catalogue(), folder, std::move(*bundle), false,
                                std::nullopt);
    EXPECT_TRUE(plan) << error_text(plan.error());
    std::map<std::string, std::string> each;
    for (const DeliveryProfile& p : kDeliveryProfiles) each[std::string(p.id)] = master_fingerprint(*plan, p);
    return each;
  };
  const auto before = fingerprints();
  // Two runs over an untouched folder must agree, otherwise the difference found later would prove
  // nothing about the room tone.
  EXPECT_EQ(fingerprints(), before);
  fs::remove(folder / "room-tone.wav");
  media.copy("long.wav", folder / "room-tone.wav");
  // The new file has the same contents as the old one, so the fingerprint has to follow the file's
  // time. Moving it on by five seconds makes the times differ even if the copy kept the old one or
  // the clock of the file system is coarse.
  fs::last_write_time(folder / "room-tone.wav",
                      fs::last_write_time(folder / "room-tone.wav") + std::chrono::seconds(5));
  const auto after = fingerprints();
  for (const auto& [id, fingerprint] : before) {
    if (id == "acx") {
      EXPECT_NE(after.at(id), fingerprint);
    } else {
      EXPECT_EQ(after.at(id), fingerprint) << id;
    }
  }
}

// A master counts as stored only if both files named by the fingerprint are there and the report
// parses as JSON.
TEST(FindCachedMaster, AnswersAParsedReportBesideItsMaster) {
  const std::string fp = std::string(40, 'a');
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // in "master"
    std::optional<std::string> report;                         // compact
  };
  // Nothing inside either file is judged: an empty WAV will do, and a report that is an array
  // comes back as it is. Broken JSON is answered like a missing report, not with an error.
  const std::vector<Case> cases = {
      {"no master folder", {}, std::nullopt},
      {"a WAV without report", {{fp + ".wav", "RIFF"}}, std::nullopt},
      {"a report without WAV", {{fp + ".json", R"({"v":3})"}}, std::nullopt},
      {"a report that is not JSON", {{fp + ".wav", "RIFF"}, {fp + ".json", "{\"v\":3"}}, std::nullopt},
      {"another fingerprint's master", {{std::string(40, 'b') + ".wav", "RIFF"}, {fp + ".json", "{}"}}, std::nullopt},
      {"a report of any shape", {{fp + ".wav", "RIFF"}, {fp + ".json", "[1, \"two\"]"}}, R"([1,"two"])"},
      {"a report", {{fp + ".wav", ""}, {fp + ".json", R"({"v":3,"profile":"ebu"})"}}, R"({"v":3,"profile":"ebu"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempFolder dir;
    // Writing is what creates the "master" folder, so the case without files looks into a project
    // that has none.
    for (const auto& [name, text] : c.files) dir.write(dir / "master" / name, text);
    const auto found = find_cached_master(dir.path(), fp);
    EXPECT_EQ(found ? std::optional<std::string>(compact(*found)) : std::nullopt, c.report);
  }
  const testing::TempFolder dir;
  // A directory of the right name passes a mere test for existence, so the lookup has to ask for a
  // regular file.
  fs::create_directories(dir / "master" / (fp + ".wav"));
  dir.write(dir / "master" / (fp + ".json"), "{}");
  EXPECT_FALSE(find_cached_master(dir.path(), fp)) << "a folder is no master";
}

TEST(ExportWorkFolder, IsEmptiedAndReusedPerProcess) {
  const testing::TempFolder dir;
  // The name is the same on every call within this process, which lets the test plant leftovers at
  // the very path the function will use.
  const fs::path expected = dir / "processed" / temp_name("export");
  dir.write(expected / "mix.wav", "left by a crash");
  // A nested file shows that the folder is emptied as a tree, not just of the files at its top.
  dir.write(expected / "deep/master.wav", "left by a crash");
  dir.write(dir / "processed/cues.json", "{}");
  const auto work = make_export_work_folder(dir.path());
  ASSERT_TRUE(work) << error_text(work.error());
  EXPECT_EQ(*work, expected);
  EXPECT_TRUE(fs::is_directory(*work));
  EXPECT_TRUE(fs::is_empty(*work));
  // Clearing stops at the work folder; its neighbours in "processed" are project data and must
  // survive.
  EXPECT_TRUE(fs::exists(dir / "processed/cues.json"));

  const MasterWork files = master_work_files(*work, "/usr/bin/ffmpeg", fingerprint_profile("acx"));
  EXPECT_EQ(files.mix, expected / "mix.wav");
  EXPECT_EQ(files.master, expected / "master.wav");
  EXPECT_EQ(files.tool, "/usr/bin/ffmpeg");
  EXPECT_EQ(files.profile.id, "acx");

  const testing::TempFolder blocked;
  // A regular file named "processed" makes it impossible to create any folder below it, whatever
  // rights the tests run with.
  blocked.write(blocked / "processed", "a file where the folder goes");
  const auto refused = make_export_work_folder(blocked.path());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::FolderUnwritable);
  const std::string folder = (blocked / "processed" / temp_name("export")).string();
  // The error names the whole work folder, not the parent that was in the way.
  EXPECT_EQ(refused.error().params.at("folder"), folder);
  EXPECT_FALSE(error_detail(refused.error()).empty());
  // Sorted keys would put "detail" first, so this holds only while params keep the order of
  // insertion.
  EXPECT_EQ(refused.error().params.begin().key(), "folder") << "folder, then detail";
}

// Each guard sits in a block of its own, so its destructor has run before the next one is made.
TEST(TempPathGuard, RemovesATreeOrAFileAndPassesOverNothing) {
  const testing::TempFolder dir;
  dir.write(dir / "tree/a/b.wav", "x");
  dir.write(dir / "single.wav", "x");
  { const TempPath tree(dir / "tree"); }
  { const TempPath single(dir / "single.wav"); }
  { const TempPath absent(dir / "never-made"); }
  // Nothing is left of the tree or the file, and the path that never existed neither failed nor
  // was created.
  EXPECT_EQ(testing::folder_names(dir.path()), std::set<std::string>{});
}

}  // namespace
}  // namespace dubdesk
