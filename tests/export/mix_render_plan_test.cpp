// The mix render plan over real project folders: where the media comes from in lenient and
// strict plans, the programme's length, and the room tones that are usable, their groups,
// their key and the takes' loudness.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "export/mix_render_plan.hpp"
#include "export/plan_fixture.hpp"
#include "session/project_bundle.hpp"
#include "stems/stems_state.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::MediaShelf;

// Turns a plan, or the error in its place, into one JSON value so that a single text comparison
// covers both. The compact text is compared, so the order of the keys here must match the expected
// strings. Paths are cut to file names because the temporary folder differs on each run.
Json describe(const Result<MixRenderPlan>& plan) {
  if (!plan) return serialize_app_error(plan.error());
  Json room = nullptr;
  if (plan->room) {
    Json groups = Json::array();
    for (const RoomToneGroup& group : plan->room->groups) {
      // A group becomes a pair of its tone's file name and the roles that use it.
      groups.push_back(Json::array({file_name_text(group.path), group.roles}));
    }
    Json lufs = Json::object();
    for (const auto& [take, value] : plan->room->take_lufs) lufs[take] = value;
    room = Json{{"groups", groups},
                {"projectTone", plan->room->project_tone
                                    ? Json(file_name_text(*plan->room->project_tone))
                                    : Json(nullptr)},
                {"key", plan->room->key},
                {"takeLufs", lufs}};
  }
  // The duration is rounded to one decimal: 60 frames at 23.976 fps last 2.5025 s and read as 2.5.
  return Json{{"media", file_name_text(plan->media)},
              {"track", plan->bed_track},
              {"probe", plan->probe.has_value()},
              {"bed", plan->clips.bed.has_value()},
              {"separation", separation_state_text(plan->clips.separation)},
              {"duration", std::round(plan->duration * 10) / 10},
              {"room", room}};
}

// The sidecar names a picture as the source of the stems, and the stem files hold only a word of
// text. In the case that uses them there is no picture to match that source, so the separation
// reads as stale.
void write_stems(const testing::TempFolder& dir, const fs::path& folder) {
  dir.write(folder / "stems/original.json",
            R"({"v":1,"source":"picture.mp4:0:1:1","model":"m","length":48000})");
  for (const char* stem : {"original-voice.flac", "original-music.flac", "original-effects.flac"}) {
    dir.write(folder / "stems" / stem, "flac");
  }
}

TEST(MixRenderPlan, GathersMediaLengthAndRoomTones) {
  const MediaShelf& media = MediaShelf::get();
  using Setup = std::function<void(const testing::TempFolder&, const fs::path&)>;
  // The setup changes the folder before it is loaded; expected may contain {folder} and
  // {stamp:...}, which are filled in for the folder of the running case.
  struct Case {
    const char* name;
    Setup setup;
    bool strict;
    std::string expected;  // expanded by testing::expand
    // Changes the bundle after loading, for a state the files do not hold. The one case that uses
    // it points r1 at a tone that was not written, and r1 then falls to the project's tone instead
    // of forming a group.
    std::function<void(ProjectBundle&)> tweak = nullptr;
  };
  // Makes a setup that writes only film.json. The lambda keeps the bare pointer, so text has to be
  // a string literal or something else that outlives the cases.
  const auto film = [](const char* text) {
    return [text](const testing::TempFolder& dir, const fs::path& folder) {
      dir.write(folder / "film.json", text);
    };
  };
  // The original is recorded at a path that does not exist. A strict plan fails and names it; a
  // lenient one takes picture.mp4 with track 0, not the bedTrack of 2 that is stored here. The
  // duration is then the picture's 1 s, not the 2 s that 48 frames at 24 fps would give.
  const Setup moved = [&](const testing::TempFolder& dir, const fs::path& folder) {
    media.copy("sound.mp4", folder / "picture.mp4");
    dir.write(folder / "original.json", R"({"path":")" + (folder / "gone/film.mkv").string() + R"("})");
    dir.write(folder / "film.json", R"({"frames":48,"fps":24,"bedTrack":2})");
  };
  // Makes a setup from pairs of a name in the project and the sound on the shelf to copy there. In
  // the results 1.75 s is long enough for a room tone and 1.74 s is not. The key begins with the
  // project tone's stamp, or "-" where there is none, and keeps the stamp even when that tone is
  // too short to use. Each group then adds its file, stamp and roles, all in sorted order.
  const auto tones = [&](std::vector<std::pair<const char*, const char*>> files,
                         const char* session_tones) {
    // files and session_tones are captured by value because the returned lambda runs after this
    // call has ended. The text in session_tones goes into the JSON as it is, so it must be a valid
    // object.
    return [&media, files, session_tones](const testing::TempFolder& dir, const fs::path& folder) {
      for (const auto& [name, length] : files) media.copy(length, folder / name);
      dir.write(folder / "session.json",
                std::string(R"({"lines":{"L1":{"star":"L1-t1.wav"}},"tones":)") + session_tones + "}");
    };
  };
  // The start of the expected text for a folder without a picture. It stops after a comma, and the
  // case adds the duration and the room.
  const std::string no_media_plan =
      R"({"media":"picture.mp4","track":0,"probe":false,"bed":false,"separation":"none",)";
  // Also fixes the duration at 2.0 and stops where the room's value begins, so a case has to
  // supply that value and the closing brace.
  const std::string room_plan = no_media_plan + R"("duration":2.0,"room":)";

  const std::vector<Case> cases = {
      {"a moved original, lenient", moved, false,
       R"({"media":"picture.mp4","track":0,"probe":true,"bed":true,"separation":"none",)"
       R"("duration":1.0,"room":null})"},
      {"a moved original, strict", moved, true,
       R"({"code":"delivery.originalMissing","params":{"name":"{folder}/gone/film.mkv"}})"},
      {"the original in source/ with its bed track",
       [&](const testing::TempFolder& dir, const fs::path& folder) {
         media.copy("sound.mp4", folder / "source/film.mov");
         // The picture is there too but has no sound, so the expected film.mov with a bed shows
         // that the file in source/ is preferred.
         media.copy("silent.mp4", folder / "picture.mp4");
         dir.write(folder / "film.json", R"({"frames":48,"fps":24,"source":"source/film.mov","bedTrack":1})");
       },
       true,
       R"({"media":"film.mov","track":1,"probe":true,"bed":true,"separation":"none",)"
       R"("duration":1.0,"room":null})"},
      {"no media, lenient: stems stale without a source key",
       [](const testing::TempFolder& dir, const fs::path& folder) { write_stems(dir, folder); }, false,
       R"({"media":"picture.mp4","track":0,"probe":false,"bed":false,"separation":"stale",)"
       R"("duration":2.0,"room":null})"},
      {"no media, strict", nullptr, true, R"({"code":"delivery.noVideo"})"},
      {"fps 0", film(R"({"frames":48,"fps":0})"), false, no_media_plan + R"("duration":0.0,"room":null})"},
      {"fps negative", film(R"({"frames":48,"fps":-24})"), false,
       no_media_plan + R"("duration":0.0,"room":null})"},
      {"fps a text", film(R"({"frames":48,"fps":"24"})"), false,
       no_media_plan + R"("duration":0.0,"room":null})"},
      {"frames a text", film(R"({"frames":"48","fps":24})"), false,
       no_media_plan + R"("duration":0.0,"room":null})"},
      {"fractional fps", film(R"({"frames":60,"fps":23.976})"), false,
       no_media_plan + R"("duration":2.5,"room":null})"},
      {"a picture without audio: no bed source",
       [&](const testing::TempFolder&, const fs::path& folder) {
         // The picture can be probed and sets the length, yet with no audio track it gives no bed.
         media.copy("silent.mp4", folder / "picture.mp4");
       },
       false,
       R"({"media":"picture.mp4","track":0,"probe":true,"bed":false,"separation":"none",)"
       R"("duration":1.0,"room":null})"},
      {"room tones of 1.74 s (project) and 1.75 s (role)",
       tones({{"room-tone.wav", "short.wav"}, {"room-tone-a.wav", "long.wav"}}, R"({"r1":"room-tone-a.wav"})"),
       false,
       room_plan + R"({"groups":[["room-tone-a.wav",["r1"]]],"projectTone":null,)"
                   R"("key":"{stamp:room-tone.wav}|room-tone-a.wav:{stamp:room-tone-a.wav}:r1","takeLufs":{}}})"},
      {"a role tone of 1.74 s and no project tone", tones({{"room-tone-a.wav", "short.wav"}}, R"({"r1":"room-tone-a.wav"})"),
       false, room_plan + "null}"},
      {"roles sharing a tone, groups in path order",
       tones({{"room-tone-b.wav", "long.wav"}, {"room-tone-a.wav", "long.wav"}},
             R"({"r2":"room-tone-b.wav","r3":"room-tone-a.wav","r1":"room-tone-b.wav"})"),
       false,
       room_plan + R"({"groups":[["room-tone-a.wav",["r3"]],["room-tone-b.wav",["r1","r2"]]],)"
                   R"("projectTone":null,"key":"-|room-tone-a.wav:{stamp:room-tone-a.wav}:r3|)"
                   R"(room-tone-b.wav:{stamp:room-tone-b.wav}:r1,r2","takeLufs":{}}})"},
      {"a role on the project's tone joins no group",
       tones({{"room-tone.wav", "long.wav"}, {"room-tone-a.wav", "long.wav"}}, R"({"r1":"room-tone-a.wav"})"),
       false,
       room_plan + R"({"groups":[],"projectTone":"room-tone.wav","key":"{stamp:room-tone.wav}","takeLufs":{}}})",
       [](ProjectBundle& bundle) { bundle.session["tones"]["r1"] = "room-tone-gone.wav"; }},
      {"the takes' loudness, clip by clip",
       [&](const testing::TempFolder& dir, const fs::path& folder) {
         media.copy("long.wav", folder / "room-tone.wav");
         media.copy("cue.wav", folder / "processed/L2.wav");
         media.copy("cue.wav", folder / "processed/L3.wav");
         // L2's take has a peak but no loudness, so it is left out of takeLufs and not reported as
         // 0.
         dir.write(folder / "session.json",
                   R"({"lines":{"L1":{"star":"L1-t1.wav"},"L2":{"star":"L2-t1.wav"},"L3":{"star":"L3-t1.wav"}},)"
                   R"("takes":{"L1-t1.wav":{"lufs":-20.5},"L2-t1.wav":{"peak":-3},"L3-t1.wav":{"lufs":-17}}})");
         // The cue of L3 was made from take L1-t1.wav, although the session stars L3-t1.wav. The
         // loudness follows the take in the cue, so -17 does not appear and L1-t1.wav is listed
         // once for its two clips.
         dir.write(folder / "processed/cues.json",
                   R"({"created":"2026-01-01","cues":[)" + testing::cue_text("L1", "L1-t1.wav", "r1") + "," +
                       testing::cue_text("L2", "L2-t1.wav", "r1") + "," +
                       testing::cue_text("L3", "L1-t1.wav", "r2") + "]}");
       },
       false,
       room_plan + R"({"groups":[],"projectTone":"room-tone.wav","key":"{stamp:room-tone.wav}",)"
                   R"("takeLufs":{"L1-t1.wav":-20.5}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempFolder dir;
    const fs::path folder = dir / "film";
    // The order matters: the base project first, then the setup that overwrites parts of it, then
    // the load, and the tweak last, since loading reads what is on disk.
    testing::write_plan_project(dir, folder);
    // The setup may be empty, as in the strict case without media, which runs on the base project
    // alone.
    if (c.setup) c.setup(dir, folder);
    auto bundle = load_project_bundle(folder);
    ASSERT_TRUE(bundle) << error_text(bundle.error());
    if (c.tweak) c.tweak(*bundle);
    const Studio studio(dir / "settings.json", dir.path(), Result<fs::path>(media.tool), dir / "library");
    const auto plan = mix_render_plan(studio, builtin_catalogue(), folder, std::move(*bundle), c.strict, std::nullopt);
    // Failed plans are compared here as well, so the strict cases need no branch of their own.
    EXPECT_EQ(compact(describe(plan)), testing::expand(c.expected, folder));
  }
}

TEST(MixRenderPlan, AnswersTheToolsStartUpError) {
  const testing::TempFolder dir;
  const fs::path folder = dir / "film";
  testing::write_plan_project(dir, folder);
  auto bundle = load_project_bundle(folder);
  ASSERT_TRUE(bundle);
  // The studio holds the error from looking for the tool. The plan is lenient and the same base
  // project plans well with a working tool, so the error expected below can only be the studio's
  // own.
  const Studio studio(dir / "settings.json", dir.path(), Result<fs::path>(Unexpected(error_new(ErrorCode::FfmpegMissing))),
                      dir / "library");
  const auto plan = mix_render_plan(studio, builtin_catalogue(), folder, std::move(*bundle), false, std::nullopt);
  EXPECT_EQ(compact(describe(plan)), R"({"code":"ffmpeg.missing"})");
}

}  // namespace
}  // namespace dubdesk
