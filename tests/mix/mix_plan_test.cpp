// The plan of a mix over a fixture project: which cues are placed and how (gain, start,
// lanes, fades, stale flags), the refusals, the roles, the ducking and the bed, and the
// fingerprint's reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/process/scratch_folder.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "mix/duck_envelope.hpp"
#include "mix/mix_checks.hpp"
#include "mix/mix_plan.hpp"
#include "support/json_values.hpp"
#include "support/media_files.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// One cue object; later members of `more` replace the earlier ones.
std::string cue(const std::string& line, const std::string& file, const std::string& more = "") {
  // The digits after the line's first letter make the role and the key, so "L1" gets "r1" and
  // "k1", the key Project holds for it. The voice runs over frames 24 to 48, which is second 1 to
  // 2 at the 24 frames a second the plan is given. `more` goes in last and must start with its own
  // comma, since the parser keeps the last value of a repeated member.
  return R"({"line":")" + line + R"(","take":")" + line + R"(-t1.wav","file":")" + file +
         R"(","startSample":0,"rate":48000,"roleId":"r)" + line.substr(1) + R"(","lufs":-20,)" +
         R"("inputs":"k)" + line.substr(1) + R"(","voice":[24,48])" + more + "}";
}

std::string cues_of(const std::vector<std::string>& cues) {
  // The date starts at character 12 and is 10 long; the fingerprint test replaces it by that
  // offset, so text added before it would break that case.
  std::string text = R"({"created":"2026-01-01","cues":[)";
  // The comma goes before each cue but the first, so an empty list still gives a valid empty
  // array.
  for (std::size_t i = 0; i < cues.size(); ++i) text += (i ? "," : "") + cues[i];
  return text + "]}";
}

// Both cues start at 0 and are fresh, so the plan has two clips, no stale line, and L4 as its one
// missing line.
std::string two_cues() { return cues_of({cue("L1", "L1.wav"), cue("L2", "L2.wav")}); }

// The inputs of a plan. L1 (role r1) and L2 (r2) have processed cues; L3 is cut; L4 has a
// chosen take and no cue; L5 has no chosen take.
struct Project {
  // A null "cut", as on L5, stands beside the real cut on L3. L3 is never reported missing
  // although it has a chosen take.
  Json script = parse(R"({"lines":[{"id":"L1"},{"id":"L2"},{"id":"L3","cut":2},{"id":"L4"},
                                   {"id":"L5","cut":null}]})");
  // A cue whose "take" differs from its line's "star" is stale.
  Json session = parse(R"({"lines":{"L1":{"star":"L1-t1.wav"},"L2":{"star":"L2-t1.wav"},
                                    "L3":{"star":"L3-t1.wav"},"L4":{"star":"L4-t1.wav"}}})");
  // With the cues' -20 LUFS, the target of -16 gives the 4 dB gain seen in most cases. 240 frames
  // at 24 a second are 10 seconds, or 480000 samples.
  Json film = parse(R"({"voiceLufs":-16,"frames":240})");
  // Compared with each cue's "inputs"; a line whose key differs or is absent gets a stale clip.
  std::unordered_map<std::string, std::string> keys = {{"L1", "k1"}, {"L2", "k2"}};
  // Without this key the plan has no bed, even when the mix names a bed kind.
  std::optional<std::string> bed_key = "picture.mp4:0:1000:5";
  std::optional<std::string> model = std::string(64, 'd');
  SeparationState stems = SeparationState::Ready;
  // The bed's ducking is set up but off: 12 dB deep, falling over 200 ms before the voice, held
  // 150 ms after it, and rising over 500 ms. Tests that need it only switch it on.
  Mix mix = [] {
    Mix m;
    m.bed.kind = BedKind::Original;
    m.bed.duck = Duck{false, 12, 200, 150, 500, DuckBand::Full};
    return m;
  }();
  // Empty until a test sets it, and it must be set before cues are planned, because clip lengths
  // come from the files there.
  fs::path processed;

  // Plans without changing the project, so one project can be planned many times with different
  // cues. The 24 is the film's frame rate, which turns voice frames into samples: frame 24 becomes
  // sample 48000. Tests of refusals call this directly to see the error.
  Result<MixManifest> plan(const std::string& cues_text) const {
    const Json cues = parse(cues_text);
    const PlanInputs inputs{bed_key, model, script, session, cues, film, keys, processed, 24, stems};
    return plan_mix_clips(inputs, mix);
  }
  // For plans that should succeed. A refusal is recorded as a test failure and an empty manifest
  // comes back, so the caller goes on; callers that index into clips must check the size first.
  MixManifest planned(const std::string& cues_text) const {
    auto made = plan(cues_text);
    EXPECT_TRUE(made) << (made ? "" : error_text(made.error()));
    return made ? *made : MixManifest{};
  }
};

// The cue files, shared by every test: one second, 20000 frames, and a file whose data
// chunk claims more than it holds.
class MixPlan : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so ffmpeg makes the files a single time. The
  // folder must exist before processed() is called.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<test::ScratchFolder>();
    const fs::path tool = test::real_ffmpeg();
    testing::make_cue_wav(tool, processed() / "L1.wav", 48000);
    testing::make_cue_wav(tool, processed() / "L2.wav", 20000);
    testing::make_cue_wav(tool, processed() / "cut.wav", 4800);
    // Taking 30 bytes off the end leaves the header as it was written, so it still announces 4800
    // frames. This has to come after the file is made.
    fs::resize_file(processed() / "cut.wav", fs::file_size(processed() / "cut.wav") - 30);
  }
  static void TearDownTestSuite() { folder_.reset(); }
  // Dereferences the shared folder, so it can be called only between suite setup and teardown.
  static fs::path processed() { return folder_->path() / "processed"; }

  // A new project for each call, so what one case changes does not reach the next; only the files
  // on disk are shared, and tests must not alter them.
  Project project() const {
    Project made;
    made.processed = processed();
    return made;
  }

 private:
  static std::unique_ptr<test::ScratchFolder> folder_;
};

std::unique_ptr<test::ScratchFolder> MixPlan::folder_;

// A line is missing when it has a chosen take, is not cut and got no clip. Hence L4 is missing in
// every case here, while the cut L3 and the takeless L5 are not.
TEST_F(MixPlan, PlacesCuesWithTheirGainStartLengthAndLists) {
  struct PlaceCase {
    const char* name;
    std::string cues;
    // May be null, for a case that plans the project as it stands.
    std::function<void(Project&)> change;
    // gain, start, len of each clip; the missing and stale lines
    std::string clips;
    std::string missing;
    // One entry for each stale clip, not each line: two stale cues of L1 give L1 twice.
    std::string stale;
  };
  // Gain is target minus loudness, rounded to two decimals: -16 + 23.456 gives 7.46. Halves go to
  // even, so 0.125 becomes 0.12 and 0.375 becomes 0.38, plus 1.5 is 1.88. The limit is four hours,
  // 691200000 samples: a 48000-sample clip at 691152000 ends right on it and stays, while 20000
  // samples at 691190000 run past it. The start of -9000000000000000000 at rate 1 would not fit 64
  // bits once scaled to 48 kHz. A cue without a usable start is passed over before its file name
  // counts, so "../x.wav" raises no error there.
  const std::vector<PlaceCase> cases = {
      {"two fresh cues", two_cues(), nullptr, "[[4.0,0,48000],[4.0,0,20000]]", R"(["L4"])", "[]"},
      {"no cues document", "{}", nullptr, "[]", R"(["L1","L2","L4"])", "[]"},
      {"no voice target and no loudness: 2 dB",
       R"({"cues":[{"line":"L1","take":"L1-t1.wav","file":"L1.wav","startSample":0,"rate":48000,"inputs":"k1"}]})",
       [](Project& t) { t.film = parse(R"({"frames":240})"); }, "[[2.0,0,48000]]",
       R"(["L2","L4"])", "[]"},
      {"the line level has two decimals", cues_of({cue("L1", "L1.wav", R"(,"lufs":-23.456)")}),
       nullptr, "[[7.46,0,48000]]", R"(["L2","L4"])", "[]"},
      {"exact halves go to the even digit, then the clip's db is added",
       cues_of({cue("L1", "L1.wav", R"(,"lufs":-16.125)"), cue("L2", "L2.wav", R"(,"lufs":-16.375)")}),
       [](Project& t) { t.mix.clips["L2-t1.wav"] = ClipMix{1.5, 0, 0, std::nullopt}; },
       "[[0.12,0,48000],[1.88,0,20000]]", R"(["L4"])", "[]"},
      {"starts move from their rate to 48 kHz",
       cues_of({cue("L1", "L1.wav", R"(,"startSample":96000,"rate":96000)"),
                cue("L2", "L2.wav", R"(,"startSample":-4800)")}),
       nullptr, "[[4.0,48000,48000],[4.0,-4800,20000]]", R"(["L4"])", "[]"},
      {"unusable cues are passed over and their lines missing",
       cues_of({cue("L1", "L1.wav", R"(,"startSample":1.5)"),
                cue("L2", "L2.wav", R"(,"startSample":9223372036854775808)"), cue("L3", "L1.wav"),
                cue("L9", "L1.wav"), R"({"line":4,"file":"../x.wav"})",
                cue("L1", "L1.wav", R"(,"startSample":"0")"), cue("L2", "../x.wav", R"(,"rate":null,"startSample":null)")}),
       nullptr, "[]", R"(["L1","L2","L4"])", "[]"},
      {"cues beyond the film's limit are passed over",
       cues_of({cue("L1", "L1.wav", R"(,"startSample":691200001)"),
                cue("L2", "L2.wav", R"(,"startSample":691190000)"),
                cue("L1", "L1.wav", R"(,"startSample":-9000000000000000000,"rate":1)"),
                cue("L1", "L1.wav", R"(,"startSample":691152000)")}),
       nullptr, "[[4.0,691152000,48000]]", R"(["L2","L4"])", "[]"},
      {"a new chosen take or key makes the clip stale; two cues of a line make two clips",
       cues_of({cue("L1", "L1.wav"), cue("L1", "L1.wav"), cue("L2", "L2.wav", R"(,"inputs":"old")")}),
       [](Project& t) { t.session["lines"]["L1"]["star"] = "L1-t2.wav"; },
       "[[4.0,0,48000],[4.0,0,48000],[4.0,0,20000]]", R"(["L4"])", R"(["L1","L1","L2"])"},
      {"without cue keys every clip is stale", two_cues(), [](Project& t) { t.keys.clear(); },
       "[[4.0,0,48000],[4.0,0,20000]]", R"(["L4"])", R"(["L1","L2"])"},
  };
  for (const PlaceCase& c : cases) {
    Project inputs = project();
    // Calling an empty std::function throws, so cases without a change are skipped here.
    if (c.change) c.change(inputs);
    const MixManifest manifest = inputs.planned(c.cues);
    Json clips = Json::array();
    for (const PlanClip& clip : manifest.clips) {
      clips.push_back(Json::array({clip.gain, clip.start, clip.len}));
    }
    // Compared as text, so a gain must print as exactly 7.46; a value that was not rounded would
    // show its further digits.
    EXPECT_EQ(compact(clips), c.clips) << c.name;
    EXPECT_EQ(compact(manifest_value(manifest).at("missing")), c.missing) << c.name;
    EXPECT_EQ(compact(manifest_value(manifest).at("stale")), c.stale) << c.name;
  }
}

// Unlike an unusable start, which only drops the cue, these faults refuse the whole plan, even
// though the good L2 cue stands before the bad one.
TEST_F(MixPlan, RefusesPlacedCuesWithBadFilesStartsOrAudio) {
  const std::string bad_name = R"({"code":"project.fileInvalid","params":{"file":"cues.json","detail":"bad file name"}})";
  // The name must be a string ending in .wav with no path, leading dot or double dot, and 77
  // letters plus ".wav" are 81 bytes, one too many. The rate must be a whole number above 0:
  // 44100.0 is refused for being a float. A file shorter than its header says is reported just
  // like one that is absent.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {cue("L1", "../x.wav"), bad_name},
      {cue("L1", ".x.wav"), bad_name},
      {cue("L1", "a..b.wav"), bad_name},
      {cue("L1", "x.mp3"), bad_name},
      {cue("L1", std::string(77, 'a') + ".wav"), bad_name},
      {cue("L1", "L1.wav", R"(,"file":7)"), bad_name},
      {cue("L1", "L1.wav", R"(,"rate":null)"), R"({"code":"delivery.noSamples","params":{"file":"L1.wav"}})"},
      {cue("L1", "L1.wav", R"(,"rate":0)"), R"({"code":"delivery.noSamples","params":{"file":"L1.wav"}})"},
      {cue("L1", "L1.wav", R"(,"rate":44100.0)"), R"({"code":"delivery.noSamples","params":{"file":"L1.wav"}})"},
      {cue("L1", "gone.wav"), R"({"code":"delivery.stemMissing","params":{"file":"gone.wav"}})"},
      {cue("L1", "cut.wav"), R"({"code":"delivery.stemMissing","params":{"file":"cut.wav"}})"},
  };
  // One project serves all the cases, as plan() leaves it unchanged.
  const Project inputs = project();
  for (const auto& [one, error] : cases) {
    const auto made = inputs.plan(cues_of({cue("L2", "L2.wav"), one}));
    ASSERT_FALSE(made) << one;
    EXPECT_EQ(compact(error_to_reply(made.error())), error) << one;
  }
  // 80 bytes is the longest name: it passes the name rule and is looked for.
  const auto longest = inputs.plan(cues_of({cue("L1", std::string(76, 'a') + ".wav")}));
  ASSERT_FALSE(longest);
  // The code tells the two refusals apart: a name that broke the rule would give
  // project.fileInvalid instead.
  EXPECT_EQ(error_code(longest.error().code), "delivery.stemMissing");
}

// Knots are counted from the clip's own start, and the last possible one is its last frame, 47999
// for L1.
TEST_F(MixPlan, CutsFadesAndLanesToTheClip) {
  struct LaneCase {
    const char* name;
    std::string cues;
    std::function<void(Project&)> change;
    std::int64_t fade_in, fade_out;  // of the first clip
    std::vector<Knot> lane;
    bool env_stale;
  };
  // An envelope remembers the trim and fit it was drawn with. The plan compares them with the
  // cue's: another trim moves the knots, another fit drops the envelope.
  const auto env = [](std::int64_t trim, double fit) {
    return ClipEnv{{{0, -10}, {1000, 0}, {2000, -20}}, trim, fit};
  };
  // Fades of 30000 and 10000 in a 20000-sample clip are twice too long, so both halve to 15000 and
  // 5000. A trim going from 1000 to 1500 moves knots 500 earlier: the one at 1000 lands on 500,
  // and the new start lies halfway between -10 and 0, giving -5. The last level is held to 47999.
  // The strip rises from -6 to 0 over 480000 samples, so a clip at 240000 starts at -3. The bus
  // knot at 264000 falls on 24000 in the clip, where the strip gives -2.7.
  const std::vector<LaneCase> cases = {
      {"fades that fit stay", cues_of({cue("L1", "L1.wav")}),
       [](Project& t) { t.mix.clips["L1-t1.wav"] = ClipMix{0, 1000, 2000, std::nullopt}; },
       1000, 2000, {}, false},
      {"fades of the whole clip halve", cues_of({cue("L1", "L1.wav")}),
       [](Project& t) { t.mix.clips["L1-t1.wav"] = ClipMix{0, 48000, 48000, std::nullopt}; },
       24000, 24000, {}, false},
      {"long fades shrink in proportion", cues_of({cue("L2", "L2.wav")}),
       [](Project& t) { t.mix.clips["L2-t1.wav"] = ClipMix{0, 30000, 10000, std::nullopt}; },
       15000, 5000, {}, false},
      {"a clip envelope follows a new trim", cues_of({cue("L1", "L1.wav", R"(,"trim":1500,"fit":1)")}),
       [&](Project& t) { t.mix.clips["L1-t1.wav"] = ClipMix{0, 0, 0, env(1000, 1)}; },
       0, 0, {{0, -5}, {500, 0}, {1500, -20}, {47999, -20}}, false},
      {"a clip envelope of another fit is left out", cues_of({cue("L1", "L1.wav", R"(,"trim":1500,"fit":1.05)")}),
       [&](Project& t) { t.mix.clips["L1-t1.wav"] = ClipMix{0, 0, 0, env(1000, 1)}; },
       0, 0, {}, true},
      {"a clip envelope without a trim is left out", cues_of({cue("L1", "L1.wav")}),
       [&](Project& t) { t.mix.clips["L1-t1.wav"] = ClipMix{0, 0, 0, env(0, 1)}; },
       0, 0, {}, true},
      {"the strip's curve under the clip", cues_of({cue("L1", "L1.wav", R"(,"startSample":240000)")}),
       [](Project& t) { t.mix.roles["r1"] = Strip{0, false, 0, {{0, -6}, {480000, 0}}}; },
       0, 0, {{0, -3}, {47999, -2.4000125}}, false},
      {"strip and bus curves add", cues_of({cue("L1", "L1.wav", R"(,"startSample":240000)")}),
       [](Project& t) {
         t.mix.roles["r1"] = Strip{0, false, 0, {{0, -6}, {480000, 0}}};
         t.mix.dialogue.env = {{264000, 0}, {264001, -1}};
       },
       0, 0, {{0, -3}, {24000, -2.7}, {24001, -3.6999875}, {47999, -3.4000125}}, false},
  };
  for (const LaneCase& c : cases) {
    Project inputs = project();
    // Called without a null check, so a new case here must bring a change.
    c.change(inputs);
    const MixManifest manifest = inputs.planned(c.cues);
    // front() on an empty vector is undefined, so the test has to stop here if nothing was placed.
    ASSERT_FALSE(manifest.clips.empty()) << c.name;
    const PlanClip& clip = manifest.clips.front();
    EXPECT_EQ(clip.fade_in, c.fade_in) << c.name;
    EXPECT_EQ(clip.fade_out, c.fade_out) << c.name;
    EXPECT_EQ(clip.env_stale, c.env_stale) << c.name;
    // Has to stop on a different size, because the loop indexes both lists by the expected length.
    ASSERT_EQ(clip.lane.size(), c.lane.size()) << c.name;
    for (std::size_t i = 0; i < c.lane.size(); ++i) {
      EXPECT_EQ(clip.lane[i].first, c.lane[i].first) << c.name << " knot " << i;
      // Levels between knots are interpolated and need a tolerance; positions are whole samples
      // and must match exactly.
      EXPECT_NEAR(clip.lane[i].second, c.lane[i].second, 1e-9) << c.name << " knot " << i;
    }
  }
}

// Each case plans the same two cues and changes only the mix, the bed's key or the stems' state,
// then compares three members of the manifest as text.
TEST_F(MixPlan, ShapesRolesDuckingAndTheBed) {
  struct BedCase {
    const char* name;
    std::function<void(Project&)> change;
    std::string roles;
    std::string bed;
    std::string duck;
  };
  const std::string plain_roles =
      R"([{"id":"r1","db":0.0,"mute":false,"pan":0.0},{"id":"r2","db":0.0,"mute":false,"pan":0.0}])";
  // Both cues start at 0 with voice on frames 24 to 48, so each gives samples 48000 to 96000.
  // Equal spans are listed twice, not merged.
  const std::string both_spans = R"({"v":1,"spans":[[48000,96000],[48000,96000]]})";
  // Ducked by 12 dB under the two equal spans with 200, 150 and 500 ms.
  const std::string ducked = "[[38400,0.0],[48000,-12.0],[103200,-12.0],[127200,0.0]]";
  const auto duck_on = [](Project& t) { t.mix.bed.duck.on = true; };
  // The dip starts 9600 samples (200 ms) before the voice, at 38400, holds 7200 past its end to
  // 103200, and is back at 0 after 24000 more. The stored span 0 to 4800 gives -9600, 0, 12000 and
  // 36000 the same way. In the full band the dip adds to the bed's own curve, so -2 becomes -14;
  // in the speech band it goes to the shape and the lane keeps -2. Stored spans count as stale
  // only with ducking on, and a different version is enough.
  const std::vector<BedCase> cases = {
      {"ducking off: a plain bed, fresh spans still given", nullptr, plain_roles,
       R"({"kind":"original","db":0.0,"mute":false,"lane":[]})",
       R"({"on":false,"stale":false,"fresh":)" + both_spans + "}"},
      {"strips and a muted role that makes no span",
       [](Project& t) {
         t.mix.roles["r1"] = Strip{-3, true, 0.5, {}};
         t.mix.bed.duck.on = true;
       },
       R"([{"id":"r1","db":-3.0,"mute":true,"pan":0.5},{"id":"r2","db":0.0,"mute":false,"pan":0.0}])",
       R"({"kind":"original","db":0.0,"mute":false,"lane":)" + ducked + "}",
       R"({"on":true,"stale":false,"fresh":{"v":1,"spans":[[48000,96000]]}})"},
      {"ducking added to the bed's own curve",
       [](Project& t) {
         t.mix.bed.duck.on = true;
         t.mix.bed.env = {{0, -2}};
         t.mix.bed.db = -4;
       },
       plain_roles,
       R"({"kind":"original","db":-4.0,"mute":false,"lane":[[0,-2.0],[38400,-2.0],[48000,-14.0],[103200,-14.0],[127200,-2.0]]})",
       R"({"on":true,"stale":false,"fresh":)" + both_spans + "}"},
      {"stored spans lead the ducking and are stale",
       [](Project& t) {
         t.mix.bed.duck.on = true;
         t.mix.bed.generated = Generated{1, {{0, 4800}}};
       },
       plain_roles,
       R"({"kind":"original","db":0.0,"mute":false,"lane":[[-9600,0.0],[0,-12.0],[12000,-12.0],[36000,0.0]]})",
       R"({"on":true,"stale":true,"fresh":)" + both_spans + "}"},
      {"stored spans equal to the fresh ones of another version are stale",
       [](Project& t) {
         t.mix.bed.duck.on = true;
         t.mix.bed.generated = Generated{2, {{48000, 96000}, {48000, 96000}}};
       },
       plain_roles, R"({"kind":"original","db":0.0,"mute":false,"lane":)" + ducked + "}",
       R"({"on":true,"stale":true,"fresh":)" + both_spans + "}"},
      {"stored spans with ducking off are not stale",
       [](Project& t) { t.mix.bed.generated = Generated{1, {{0, 4800}}}; }, plain_roles,
       R"({"kind":"original","db":0.0,"mute":false,"lane":[]})",
       R"({"on":false,"stale":false,"fresh":)" + both_spans + "}"},
      {"the speech band keeps the ducking apart",
       [&](Project& t) {
         duck_on(t);
         t.mix.bed.duck.band = DuckBand::Speech;
         t.mix.bed.env = {{0, -2}};
       },
       plain_roles,
       R"({"kind":"original","db":0.0,"mute":false,"lane":[[0,-2.0]],"shape":{"band":)" + ducked + "}}",
       R"({"on":true,"stale":false,"fresh":)" + both_spans + "}"},
      {"stems everywhere",
       [&](Project& t) {
         duck_on(t);
         t.mix.bed.sep = Sep{true, true, Level{0, false}, Level{-6, true}};
       },
       plain_roles,
       R"({"kind":"original","db":0.0,"mute":false,"lane":)" + ducked +
           R"(,"shape":{"sep":{"weight":[[0,1.0]],"music":1.0,"effects":0.0}}})",
       R"({"on":true,"stale":false,"fresh":)" + both_spans + "}"},
      {"stale stems give no blend; the band takes the ducking",
       [&](Project& t) {
         duck_on(t);
         t.mix.bed.duck.band = DuckBand::Speech;
         t.mix.bed.sep = Sep{true, true, Level{0, false}, Level{0, false}};
         t.stems = SeparationState::Stale;
       },
       plain_roles,
       R"({"kind":"original","db":0.0,"mute":false,"lane":[],"shape":{"band":)" + ducked + "}}",
       R"({"on":true,"stale":false,"fresh":)" + both_spans + "}"},
      {"a music-and-effects bed gives no blend",
       [](Project& t) {
         t.mix.bed.kind = BedKind::Me;
         t.mix.bed.sep = Sep{true, true, Level{0, false}, Level{0, false}};
       },
       plain_roles, R"({"kind":"me","db":0.0,"mute":false,"lane":[]})",
       R"({"on":false,"stale":false,"fresh":)" + both_spans + "}"},
      {"no bed kind", [](Project& t) { t.mix.bed.kind = BedKind::None; }, plain_roles, "null",
       R"({"on":false,"stale":false,"fresh":)" + both_spans + "}"},
      {"no bed source", [](Project& t) { t.bed_key.reset(); }, plain_roles, "null",
       R"({"on":false,"stale":false,"fresh":)" + both_spans + "}"},
  };
  for (const BedCase& c : cases) {
    Project inputs = project();
    if (c.change) c.change(inputs);
    // The record is compared rather than the structs, so an absent bed shows as null and an absent
    // shape as no member at all.
    const Json manifest = manifest_value(inputs.planned(two_cues()));
    EXPECT_EQ(compact(manifest.at("roles")), c.roles) << c.name;
    EXPECT_EQ(compact(manifest.at("bed")), c.bed) << c.name;
    EXPECT_EQ(compact(manifest.at("duck")), c.duck) << c.name;
  }
}

// Fresh spans are spans a stored mix keeps: inside the film's range, at most 4000, so a mix
// saved with them passes its checks and their ducking stays within a lane's 20008 knots.
TEST_F(MixPlan, FreshSpansStayWithinWhatAStoredMixKeeps) {
  // A span reaching outside the range is dropped whole, not shortened to fit.
  struct Case {
    const char* what;
    std::string voice;  // L1's "voice" member
    std::string spans;  // the fresh spans: L1's, then L2's [24,48]
  };
  // Four hours are 14400 seconds, or 345600 frames at 24 a second, which is sample 691200000. An
  // end right there is kept and one frame more loses the span. The ends of 1e30 are far beyond a
  // 64-bit sample count. L2's span stays in each case, so one bad voice does not cost the others.
  const std::vector<Case> cases = {
      {"inside the range", R"([0,240])", "[[0,480000],[48000,96000]]"},
      {"an end past four hours", R"([0,1e30])", "[[48000,96000]]"},
      {"a start before minus four hours", R"([-1e30,24])", "[[48000,96000]]"},
      {"an end right at four hours", R"([0,345600])", "[[0,691200000],[48000,96000]]"},
      {"an end a frame past four hours", R"([0,345601])", "[[48000,96000]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Project inputs = project();
    inputs.mix.bed.duck.on = true;
    const MixManifest plan =
        inputs.planned(cues_of({cue("L1", "L1.wav", R"(,"voice":)" + c.voice), cue("L2", "L2.wav")}));
    EXPECT_EQ(compact(manifest_value(plan).at("duck").at("fresh").at("spans")), c.spans);
    Mix saved = inputs.mix;
    // Stores the fresh spans the way a saved mix would hold them, so the check below runs on just
    // what the plan offered.
    saved.bed.generated = plan.duck.fresh;
    EXPECT_TRUE(check_mix(saved, inputs.script));
  }

  // More voiced cues than a mix keeps spans: the first 4000 by start.
  Project many = project();
  many.mix.bed.duck.on = true;
  // The speech band puts the ducking in the shape's band, whose knots are counted below.
  many.mix.bed.duck.band = DuckBand::Speech;
  Json lines = Json::array();
  std::vector<std::string> cues;
  // Voice i starts at frame 48i, which is sample 96000i, and lasts 24 frames or 48000 samples. All
  // cues share L1.wav, so 4100 clips need no new files.
  for (int i = 1; i <= 4100; ++i) {
    const std::string id = "L" + std::to_string(i);
    lines.push_back(Json{{"id", id}});
    // The star must match the take that cue() writes, or the clips would be stale.
    many.session["lines"][id] = Json{{"star", id + "-t1.wav"}};
    cues.push_back(cue(id, "L1.wav",
                       R"(,"voice":[)" + std::to_string(i * 48) + "," + std::to_string(i * 48 + 24) + "]"));
  }
  // Replaces the fixture's script, because cues of lines it does not list, or has cut, are passed
  // over.
  many.script = Json{{"lines", lines}};
  const MixManifest plan = many.planned(cues_of(cues));
  // Stops on a wrong count, as front() and back() need a filled list.
  ASSERT_EQ(plan.duck.fresh.spans.size(), 4000u);
  // The outer parentheses keep the macro from splitting its arguments at the comma in the braces.
  EXPECT_EQ(plan.duck.fresh.spans.front(), (Span{96000, 144000}));
  // The last kept span belongs to cue 4000, so the 100 dropped are the latest ones.
  EXPECT_EQ(plan.duck.fresh.spans.back(), (Span{4000 * 96000, 4000 * 96000 + 48000}));
  ASSERT_TRUE(plan.bed && plan.bed->shape && plan.bed->shape->band);
  EXPECT_LE(plan.bed->shape->band->size(), 20008u);
  Mix saved = many.mix;
  saved.bed.generated = plan.duck.fresh;
  EXPECT_TRUE(check_mix(saved, many.script));
}

// The stems' weight is the ducking curve of depth 1 turned over: 1 under the voice, 0 away.
// Cues as the processor writes them carry no "roleId": the script's line names the role.
TEST_F(MixPlan, AClipPlaysThroughItsLinesRole) {
  Project t;
  t.processed = processed();
  // L1 names its role in the script and L2 names none, so the test covers both sources of a role.
  t.script = parse(R"({"lines":[{"id":"L1","roleId":"anna"},{"id":"L2"}]})");
  t.mix.roles["anna"] = Strip{-3, true, 0, {}};
  // Written out in full because cue() always adds a "roleId".
  const std::string bare = R"({"line":"L1","take":"L1-t1.wav","file":"L1.wav","startSample":0,"rate":48000,"lufs":-20,"inputs":"k1","voice":[24,48]})";
  const MixManifest manifest = t.planned(cues_of({bare, cue("L2", "L2.wav")}));
  ASSERT_EQ(manifest.clips.size(), 2u);
  EXPECT_EQ(manifest.clips[0].role, "anna");
  EXPECT_EQ(manifest.clips[1].role, "r2");  // a line without a role: the cue's own
  ASSERT_EQ(manifest.roles.size(), 2u);
  EXPECT_EQ(manifest.roles[0].id, "anna");
  // The strip is found under the script's role name, so its mute reaches the manifest's role.
  EXPECT_TRUE(manifest.roles[0].mute);
}

// The knots stand where a 12 dB dip would have them, but run from 0 to 1. Ducking itself is off
// here: the weight still uses its timings.
TEST_F(MixPlan, WeighsTheStemsByTheVoice) {
  Project inputs = project();
  // On but not everywhere, with music at 0 dB and effects at -6 dB. The "stems everywhere" case
  // above has a flat weight of 1 instead.
  inputs.mix.bed.sep = Sep{true, false, Level{0, false}, Level{-6, false}};
  const MixManifest manifest = inputs.planned(two_cues());
  // Each optional is checked before the next is opened, as the reference below reads through all
  // three.
  ASSERT_TRUE(manifest.bed && manifest.bed->shape && manifest.bed->shape->sep);
  const SepPlan& sep = *manifest.bed->shape->sep;
  const std::vector<Knot> weight = {{38400, 0}, {48000, 1}, {103200, 1}, {127200, 0}};
  EXPECT_EQ(sep.weight, weight);
  EXPECT_EQ(sep.music, 1.0);
  // The level becomes a linear factor: 10 to the power of -6/20 is about 0.501, and 0 dB is 1.
  EXPECT_NEAR(sep.effects, 0.5011872336272722, 1e-15);
  EXPECT_EQ(sep.voice, 0.0);
  // With ducking off there is no band beside the plan.
  EXPECT_FALSE(manifest.bed->shape->band);
  EXPECT_EQ(manifest.separation, SeparationState::Ready);
}

// The longer of the two wins: the film has 480000 samples, and a 48000-sample clip starting at
// 470000 ends at 518000.
TEST_F(MixPlan, LengthIsTheFilmOrTheLastClipEnd) {
  Project inputs = project();
  EXPECT_EQ(inputs.planned(two_cues()).length, 480000);
  EXPECT_EQ(inputs.planned(cues_of({cue("L1", "L1.wav", R"(,"startSample":470000)")})).length, 518000);
  // A frame count that is not a number counts as 0, and with no clips the length is 0 too.
  inputs.film = parse(R"({"frames":"many"})");
  EXPECT_EQ(inputs.planned("{}").length, 0);
}

// Each change is made alone on a fresh project and must give another print; the end of the test
// shows what must leave it as it was.
TEST_F(MixPlan, FingerprintFollowsWhatChangesTheSound) {
  const Project base = project();
  const std::string cues = two_cues();
  // The same cue files, L1 rendered again at another length.
  test::ScratchFolder longer;
  // Same names as the shared files but L1 has 24000 frames instead of 48000, so the cue text stays
  // equal and only the length read from the file differs.
  testing::make_cue_wav(test::real_ffmpeg(), longer / "L1.wav", 24000);
  fs::copy_file(processed() / "L2.wav", longer / "L2.wav");
  const std::string print = base.planned(cues).fingerprint;
  ASSERT_EQ(print.size(), 40u);
  // Planning the same inputs twice must give the same print, or the comparisons below would mean
  // nothing.
  EXPECT_EQ(base.planned(cues).fingerprint, print);

  struct Change {
    const char* name;
    std::function<void(Project&)> change;
    std::string cues;
  };
  // Some changes arrive indirectly: the dialogue curve alters the clips' lanes, a new chosen take
  // makes L2 stale, and a star for L5 makes it missing. The cues' creation date counts although no
  // clip depends on it.
  const std::vector<Change> changes = {
      {"a clip's gain", [](Project& t) { t.mix.clips["L1-t1.wav"] = ClipMix{1, 0, 0, std::nullopt}; }, cues},
      {"a clip's fades", [](Project& t) { t.mix.clips["L1-t1.wav"] = ClipMix{0, 10, 0, std::nullopt}; }, cues},
      {"a clip's lane", [](Project& t) { t.mix.dialogue.env = {{0, -1}}; }, cues},
      {"a clip's file", nullptr, cues_of({cue("L1", "L2.wav"), cue("L2", "L2.wav")})},
      {"a clip's inputs", nullptr, cues_of({cue("L1", "L1.wav", R"(,"inputs":"k9")"), cue("L2", "L2.wav")})},
      {"a chosen take", [](Project& t) { t.session["lines"]["L2"]["star"] = "L2-t3.wav"; }, cues},
      {"a clip's role", nullptr, cues_of({cue("L1", "L1.wav", R"(,"roleId":"r9")"), cue("L2", "L2.wav")})},
      {"a clip's start", nullptr, cues_of({cue("L1", "L1.wav", R"(,"startSample":1)"), cue("L2", "L2.wav")})},
      {"a clip's length",
       [&](Project& t) {
         // The folder is captured by reference and must live until the loop below has run.
         t.processed = longer.path();
       },
       cues},
      {"a strip's db", [](Project& t) { t.mix.roles["r1"] = Strip{-1, false, 0, {}}; }, cues},
      {"a strip's mute", [](Project& t) { t.mix.roles["r1"] = Strip{0, true, 0, {}}; }, cues},
      {"a strip's pan", [](Project& t) { t.mix.roles["r1"] = Strip{0, false, 0.5, {}}; }, cues},
      {"the dialogue db", [](Project& t) { t.mix.dialogue.db = -1; }, cues},
      {"the master db", [](Project& t) { t.mix.master.db = -1; }, cues},
      {"the layout", [](Project& t) { t.mix.layout = Layout::Mono; }, cues},
      {"the bed source key", [](Project& t) { t.bed_key = "picture.mp4:0:1001:5"; }, cues},
      {"the bed's db", [](Project& t) { t.mix.bed.db = -1; }, cues},
      {"the bed's mute", [](Project& t) { t.mix.bed.mute = true; }, cues},
      {"the bed's lane", [](Project& t) { t.mix.bed.env = {{0, -1}}; }, cues},
      {"the bed's shape", [](Project& t) { t.mix.bed.sep = Sep{true, true, Level{}, Level{}}; }, cues},
      {"the stale lines", [](Project& t) { t.keys["L1"] = "k0"; }, cues},
      {"the missing lines", [](Project& t) { t.session["lines"]["L5"] = parse(R"({"star":"L5-t1.wav"})"); }, cues},
      {"the cues' creation", nullptr, cues_of({cue("L1", "L1.wav"), cue("L2", "L2.wav")}).replace(12, 10, "2026-02-02")},
  };
  for (const Change& c : changes) {
    Project inputs = project();
    if (c.change) c.change(inputs);
    EXPECT_NE(inputs.planned(c.cues).fingerprint, print) << c.name;
  }

  // The stems model counts only when the bed blends the stems.
  Project blended = project();
  // The blended print is taken first, so the model is the only difference when it is planned
  // again.
  blended.mix.bed.sep = Sep{true, true, Level{}, Level{}};
  const std::string with_stems = blended.planned(cues).fingerprint;
  blended.model = std::string(64, 'e');
  EXPECT_NE(blended.planned(cues).fingerprint, with_stems);
  Project unblended = project();
  unblended.model = std::string(64, 'e');
  EXPECT_EQ(unblended.planned(cues).fingerprint, print);

  // The ducking's spans and the stems' state are not part of it while they change no sound.
  Project unrelated = project();
  // Nothing blends the stems here, so their state shows in the manifest and leaves the print
  // alone.
  unrelated.stems = SeparationState::Stale;
  const MixManifest other =
      unrelated.planned(cues_of({cue("L1", "L1.wav", R"(,"voice":[0,12])"), cue("L2", "L2.wav")}));
  // Makes sure the new voice did move the spans, to 0 to 24000 for L1; otherwise the equal print
  // below would prove nothing.
  EXPECT_TRUE(other.duck != base.planned(cues).duck);
  EXPECT_EQ(other.separation, SeparationState::Stale);
  EXPECT_EQ(other.fingerprint, print);
}

}  // namespace
}  // namespace dubdesk
