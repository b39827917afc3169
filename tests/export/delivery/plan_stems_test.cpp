// plan_stems on a project processed by the real processing run: the destination dialog,
// the plan's names, lengths and flags, revisions and carry-over from an earlier delivery
// in the destination, the refusals of the builder, and the store of kept plans.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/files.hpp"
#include "core/job/job_kinds.hpp"
#include "export/commands.hpp"
#include "export/delivery/delivery_write.hpp"
#include "export/delivery/plan_commands.hpp"
#include "export/export_jobs.hpp"
#include "export/plans.hpp"
#include "process/process_fixture.hpp"
#include "process/process_job.hpp"
#include "support/host_doubles.hpp"
#include "support/invoke_harness.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::test {
namespace {

namespace fs = std::filesystem;

// The fixture runs the real processing on a small project for each test, then rewrites L2's cue by
// hand so that its length and place are known exactly. PlanStems calls plan_stems through the
// command table with a prepared dialog answer and checks the reply. ExportStems takes the token
// from such a reply and exports the kept plan, or calls the writing functions directly to put its
// own tool behind them. Fixture and app share one store of plans. One test changes this recipe by
// finding its gate entry as text.
constexpr const char* kFx =
    R"({"v":3,"noise":{"mode":"off"},"gate":0,"mud":0,"presence":0,"air":0,"deess":0,"comp":0,)"
    R"("warmth":0,"breath":0,"tone":0,"fit":0})";

// L1 (R1) and L2 (R1, its 10 s take placed 2 s before the film) are processed, L3 has no role,
// L4 is cut, L5 has no take.
class PlanStems : public RealProcess {
 protected:
  // The order matters: project files and takes must exist before the processing run, and cues.json
  // comes out of that run before it can be edited. A fatal failure directly in SetUp keeps the
  // test body from running.
  void SetUp() override {
    RealProcess::SetUp();
    testing::write_project_record(scratch.path(), "film");
    write("film.json", R"({"fps":24})");
    write("script.json", R"({"roles":[{"id":"R1","name":" Anna ","actor":"Ola"}],"lines":[
        {"id":"L1","roleId":"R1","text":" Hello\n\n there ","window":[24,72]},
        {"id":"L2","roleId":"R1","window":[0,480]},
        {"id":"L3","window":[120,168]},
        {"id":"L4","roleId":"R1","cut":2},
        {"id":"L5","roleId":"R1"}]})");
    // Each star names the chosen take of its line. Only L2's take has a place in the film, which
    // is why the raw takes of L1 and L3 are flagged unplaced.
    write_session(R"("L1":{"star":"L1-t1.wav"},"L2":{"star":"L2-t1.wav"},"L3":{"star":"L3-t1.wav"})",
                  R"("L2-t1.wav":{"clock":"picture","filmStart":-2.0})", kFx);
    write_take(folder() / "takes/L1-t1.wav", burst(96000, 24000, 72000, 0.3));
    write_take(folder() / "takes/L2-t1.wav", burst(480000, 24000, 400000, 0.3));
    write_take(folder() / "takes/L3-t1.wav", burst(96000, 24000, 72000, 0.3));
    // The processing run gets its own emitter and job registry, so the app's emitter holds only
    // what the tests themselves set off.
    testing::RecordingEmitter emitter;
    JobKinds jobs;
    ProcessProgress progress(emitter, "film", jobs.join(kProcessJob));
    const auto processed = process_project(*studio, "film", Json(), progress);
    ASSERT_TRUE(processed.has_value()) << error_text(processed.error());
    // L2's render becomes a 10 s file placed exactly 2 s before the film.
    edit_cues([&](Json& document) {
      Json& cue = document["cues"][1];
      ASSERT_EQ(cue["line"], "L2");
      // -96000 / 48000 = -2.0 s, the same place as filmStart in the session, so two of the ten
      // seconds lie before the film.
      cue["startSample"] = -96000;
      cue["rate"] = 48000;
      cue.erase("overrun");  // the take is longer than the line's window
      // The audio is replaced under the name the cue already holds. The cue's recorded inputs stay
      // untouched, so the cue does not become stale.
      write_take(folder() / "processed" / cue["file"].get<std::string>(), std::vector<float>(480000, 0.1F));
    });
    install_export(table);
    app.state.manage(studio);
    // This is the store the fixture holds as well, so a test can look at the kept plans without
    // going through a command.
    app.state.manage(plans);
    // The cancel test takes its ticket from this registry, the one export_cancel finds in the
    // app's state.
    app.state.manage(std::make_shared<JobKinds>());
  }

  fs::path folder() const { return scratch / "library/film"; }
  void write(const std::string& name, const std::string& json) const {
    // A failed ASSERT returns from this helper only: the failure is recorded, but the calling test
    // goes on.
    ASSERT_TRUE(write_json_pretty(folder() / name, parse(json)));
  }
  void write_session(const std::string& lines, const std::string& takes, const std::string& fx) const {
    write("session.json", "{\"lines\":{" + lines + "},\"takes\":{" + takes + "},\"fx\":" + fx + "}");
  }
  // Reads the file anew on each call, so it shows every edit made so far.
  Json cues() const { return read_json_file(folder() / "processed/cues.json").value().value(); }
  void edit_cues(const std::function<void(Json&)>& change) const {
    Json document = cues();
    change(document);
    ASSERT_TRUE(write_json_pretty(folder() / "processed/cues.json", document));
  }

  // {"ok": …}, {"err": …} or {"refused": …} of plan_stems into the folder.
  Json plan(const fs::path& destination, Json opts = Json::object()) {
    // The answer must be set before the call because the dialog is opened inside plan_stems. A
    // call without a prepared answer acts as a cancelled dialog.
    app.dialogs.answer(destination);
    return call(Json{{"id", "film"}, {"opts", std::move(opts)}, {"title", "Deliver"}});
  }
  Json call(Json args) { return testing::call_entry(table, app.app, "plan_stems", std::move(args)); }
  // The code of a failed plan, or "ok".
  std::string code(const Json& reply) const {
    // The three kinds of reply exclude one another; what is neither ok nor refused must carry an
    // err with a code.
    if (reply.contains("ok")) return "ok";
    if (reply.contains("refused")) return "refused";
    return reply["err"]["code"].get<std::string>();
  }

  // The fixture does not create this folder; planning does, and the first test checks it.
  const fs::path out = scratch / "out";
  std::shared_ptr<Plans> plans = std::make_shared<Plans>();
  CommandTable table;
  testing::DoubledApp app;
};

TEST_F(PlanStems, PlansNamesLengthsAndFlagsInScriptOrder) {
  const Json reply = plan(out);
  ASSERT_TRUE(reply.contains("ok")) << reply.dump();
  const Json& got = reply["ok"];
  std::vector<std::string> keys;
  for (const auto& [key, value] : got.items()) keys.push_back(key);
  // The comparison includes the order, so a reply with the same keys in another sequence fails.
  EXPECT_EQ(keys, (std::vector<std::string>{"dest", "rev", "template", "files", "duplicates",
                                            "missing", "replaces", "token"}));
  EXPECT_EQ(got["dest"], out.string());
  EXPECT_EQ(got["rev"], 1);
  EXPECT_EQ(got["template"], "{role}_{line}_t{take}");
  // L5 is listed because it has no take. L4 is cut and therefore appears neither here nor among
  // the files.
  EXPECT_EQ(got["missing"], parse(R"(["L5"])"));
  EXPECT_EQ(got["duplicates"], Json::array());
  EXPECT_EQ(got["replaces"], Json::array());
  EXPECT_EQ(got["token"], 1);
  ASSERT_EQ(got["files"].size(), 3u) << got.dump();
  EXPECT_EQ(got["files"][0]["file"], "voices/R1/R1_L1_t1.wav");
  EXPECT_EQ(got["files"][1]["file"], "voices/R1/R1_L2_t1.wav");
  // Without a role the folder is "_", and the template loses the empty field together with its
  // separator: "{role}_{line}_t{take}" becomes L3_t1.
  EXPECT_EQ(got["files"][2]["file"], "voices/_/L3_t1.wav");
  for (const Json& file : got["files"]) {
    std::vector<std::string> file_keys;
    for (const auto& [key, value] : file.items()) file_keys.push_back(key);
    EXPECT_EQ(file_keys, (std::vector<std::string>{"file", "cue", "seconds", "lufs", "qc", "changed", "carried"}));
    EXPECT_TRUE(file["lufs"].is_number()) << file.dump();
    EXPECT_EQ(file["changed"], true);
    EXPECT_EQ(file["carried"], false);
  }
  EXPECT_EQ(got["files"][0]["qc"], Json::array());
  EXPECT_EQ(got["files"][1]["qc"], parse(R"(["before_film"])"));
  // The 10 s render of a take placed 2 s before the film delivers 8 s; the others whole.
  EXPECT_EQ(got["files"][1]["seconds"], 8.0);
  // The exact length depends on the processing run, so it is only bounded: longer than 1 s and
  // shorter than the raw take's 2 s.
  const double voiced = got["files"][0]["seconds"].get<double>();
  EXPECT_GT(voiced, 1.0);
  EXPECT_LT(voiced, 2.0);
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_TRUE(testing::folder_names(out).empty()) << "plan mode writes no delivery file";

  // The per-line copies follow their clip at once, whole; raw takes come last.
  const Json with_lines = plan(out, {{"lines", true}, {"raw", true}});
  ASSERT_TRUE(with_lines.contains("ok")) << with_lines.dump();
  std::vector<std::string> files;
  for (const Json& file : with_lines["ok"]["files"]) {
    files.push_back(file["file"].get<std::string>() + " " + file["seconds"].dump() + " " + file["qc"].dump());
  }
  // Written by the same number formatting as the reply, so the expected strings below match digit
  // for digit. The line copy of L2 keeps the full 10.0 s and has no before_film flag, as only the
  // clip is cut at the film's start.
  const std::string l1 = Json(voiced).dump();
  const std::string l3 = got["files"][2]["seconds"].dump();
  EXPECT_EQ(files, (std::vector<std::string>{
                       "voices/R1/R1_L1_t1.wav " + l1 + " []", "lines/R1/L1.wav " + l1 + " []",
                       "voices/R1/R1_L2_t1.wav 8.0 [\"before_film\"]", "lines/R1/L2.wav 10.0 []",
                       "voices/_/L3_t1.wav " + l3 + " []", "lines/_/L3.wav " + l3 + " []",
                       "raw/R1/R1_L1_t1.wav 2.0 [\"unplaced\"]",
                       "raw/R1/R1_L2_t1.wav 8.0 [\"before_film\"]",
                       "raw/_/L3_t1.wav 2.0 [\"unplaced\"]"}));
  EXPECT_EQ(with_lines["ok"]["token"], 2);
}

TEST_F(PlanStems, RawTakesKeepTheirWrittenNumbersAndRepeatedNamesAreListed) {
  // t03 beside t3: two files, each named with the number as its take file writes it.
  for (const char* take : {"L1-t03.wav", "L1-t3.wav", "L1-t10.wav"}) {
    write_take(folder() / "takes" / take, burst(48000, 0, 24000, 0.3));
  }
  write_session(R"("L1":{"star":"L1-t1.wav"},"L2":{"star":"L2-t1.wav"},"L3":{"star":"L3-t1.wav"})",
                R"("L2-t1.wav":{"clock":"picture","filmStart":-2.0},"L1-t3.wav":{"clock":"picture","filmStart":0.5})",
                kFx);
  // The template names only the clips. The raw takes keep their role, line and take number form
  // whatever the template says.
  const Json got = plan(out, {{"raw", true}, {"template", "{role}x"}});
  ASSERT_TRUE(got.contains("ok")) << got.dump();
  std::vector<std::string> raw;
  for (const Json& file : got["ok"]["files"]) {
    const std::string name = file["file"];
    // Keeps R1's raw takes and leaves out L3's, which lies under raw/_.
    if (name.starts_with("raw/R1/")) raw.push_back(name + " " + file["qc"].dump());
  }
  // Takes follow their number, so t10 comes after t3, and t03 stands before t3. Takes that are not
  // the star go to alt, and L1-t3 has no flag because its filmStart of 0.5 places it inside the
  // film.
  EXPECT_EQ(raw, (std::vector<std::string>{
                     "raw/R1/R1_L1_t1.wav [\"unplaced\"]", "raw/R1/alt/R1_L1_t03.wav [\"unplaced\"]",
                     "raw/R1/alt/R1_L1_t3.wav []", "raw/R1/alt/R1_L1_t10.wav [\"unplaced\"]",
                     "raw/R1/R1_L2_t1.wav [\"before_film\"]"}));
  // "{role}x" names L1 and L2 alike in R1's folder: the second is listed, the plan stands.
  EXPECT_EQ(got["ok"]["files"][0]["file"], "voices/R1/R1x.wav");
  EXPECT_EQ(got["ok"]["duplicates"], parse(R"(["voices/R1/R1x.wav"])"));
}

TEST_F(PlanStems, ChangedStarOrRecipeFlagsTheProcessedCue) {
  // Another chosen take: not_chosen (and not stale, which is looked at only for the chosen take).
  write_take(folder() / "takes/L1-t2.wav", burst(96000, 24000, 72000, 0.3));
  // Peak, leak and sync values are given for L1-t1, the take the cue was made from, not for the
  // new star. The plan still reports them, since it delivers the processed take.
  write_session(R"("L1":{"star":"L1-t2.wav"},"L2":{"star":"L2-t1.wav"},"L3":{"star":"L3-t1.wav"})",
                R"("L2-t1.wav":{"clock":"picture","filmStart":-2.0},)"
                R"("L1-t1.wav":{"peak":-0.5,"beepLeak":0.2,"syncWarn":true})",
                kFx);
  // cues[0] is L1. The edit stays in cues.json, which is why overrun appears again after the
  // recipe change below.
  edit_cues([](Json& document) { document["cues"][0]["overrun"] = 3; });
  Json got = plan(out);
  ASSERT_TRUE(got.contains("ok")) << got.dump();
  EXPECT_EQ(got["ok"]["files"][0]["qc"], parse(R"(["not_chosen","peak","beep_leak","sync_warn","overrun"])"));
  EXPECT_EQ(got["ok"]["files"][1]["qc"], parse(R"(["before_film"])"));

  // Another recipe: every chosen take is stale.
  std::string fx = kFx;
  // Eight characters cover the gate entry with its zero and nothing more. The cue's inputs were
  // recorded with the old value, so they no longer match.
  fx.replace(fx.find("\"gate\":0"), 8, "\"gate\":5");
  // This session drops the peak, leak and sync values again and restores the first star, leaving
  // only stale and overrun for L1.
  write_session(R"("L1":{"star":"L1-t1.wav"},"L2":{"star":"L2-t1.wav"},"L3":{"star":"L3-t1.wav"})",
                R"("L2-t1.wav":{"clock":"picture","filmStart":-2.0})", fx);
  got = plan(out);
  ASSERT_TRUE(got.contains("ok")) << got.dump();
  EXPECT_EQ(got["ok"]["files"][0]["qc"], parse(R"(["stale","overrun"])"));
  EXPECT_EQ(got["ok"]["files"][1]["qc"], parse(R"(["stale","before_film"])"));
}

TEST_F(PlanStems, RevisionAndCarryOverComeFromThePreviousManifest) {
  // The first plan also creates the destination folder, which the manifests below are written
  // into.
  const Json first = plan(out)["ok"];
  const std::string inputs = cues()["cues"][0]["inputs"];
  struct Case {
    std::string manifest;  // "{inputs}" stands for L1's processing inputs
    Json opts;
    std::uint64_t rev;
    bool l1_changed;
    bool l1_carried;
  };
  // The fragment starts with a comma and leaves the outer object open, so each case puts it after
  // its own fields and adds the closing brace.
  const std::string clips = R"(,"clips":[{"cue":"L1","file":"voices/R1/R1_L1_t1.wav","inputs":"{inputs}"}])";
  // A revision counts only as a non-negative integer and otherwise starts again at 1, as for "7",
  // -7 and 7.0. The clips are judged apart from it: with the revision "7" L1 still carries over.
  // An unreadable manifest counts as no earlier delivery and is no error.
  const std::vector<Case> cases = {
      {R"({"rev":7,"timecodeOrigin":"00:00:00:00")" + clips + "}", {{"changed", true}}, 8, false, true},
      {R"({"rev":7,"timecodeOrigin":"00:00:00:00")" + clips + "}", Json::object(), 8, false, false},
      // Made against another timecode origin: nothing carries over.
      {R"({"rev":7,"timecodeOrigin":"01:00:00:00")" + clips + "}", {{"changed", true}}, 8, true, false},
      {R"({"rev":"7","timecodeOrigin":"00:00:00:00")" + clips + "}", {{"changed", true}}, 1, false, true},
      {R"({"rev":-7,"timecodeOrigin":"00:00:00:00","clips":[{"cue":"L1","file":"voices/R1/R1_L1_t1.wav","inputs":"other"}]})",
       {{"changed", true}}, 1, true, false},
      {R"({"rev":7.0})", {{"changed", true}}, 1, true, false},
      {"[not json", {{"changed", true}}, 1, true, false},
  };
  ASSERT_TRUE(first.is_object());
  for (const auto& c : cases) {
    std::string manifest = c.manifest;
    if (const auto at = manifest.find("{inputs}"); at != std::string::npos) manifest.replace(at, 8, inputs);
    // The temporary stream closes at the end of the statement, so the manifest is complete on disk
    // before plan reads it.
    std::ofstream(out / "manifest.json") << manifest;
    fs::create_directories(out / "voices/R1");
    // The text is no audio, yet L1 is carried: planning looks at the recorded inputs and at
    // whether the file exists, not at its content.
    std::ofstream(out / "voices/R1/R1_L1_t1.wav") << "previous";
    const Json got = plan(out, c.opts);
    ASSERT_TRUE(got.contains("ok")) << manifest << got.dump();
    EXPECT_EQ(got["ok"]["rev"], c.rev) << manifest;
    // Changed and carried are separate: the second case has matching inputs, so L1 is unchanged,
    // but without the changed option it is delivered anew.
    EXPECT_EQ(got["ok"]["files"][0]["changed"], c.l1_changed) << manifest;
    EXPECT_EQ(got["ok"]["files"][0]["carried"], c.l1_carried) << manifest;
    // No manifest here names a clip for L2, so it counts as changed in each case.
    EXPECT_EQ(got["ok"]["files"][1]["changed"], true) << manifest;
    EXPECT_EQ(got["ok"]["replaces"], parse(R"(["voices","manifest.json"])")) << manifest;
  }
  // The origin compared is the film's own.
  write("film.json", R"({"fps":24,"timecode":"01:00:00:00"})");
  std::ofstream(out / "manifest.json") << R"({"rev":2,"timecodeOrigin":"01:00:00:00","clips":[{"cue":"L1","file":"voices/R1/R1_L1_t1.wav","inputs":")" + inputs + R"("}]})";
  EXPECT_EQ(plan(out, {{"changed", true}})["ok"]["files"][0]["carried"], true);
  write("film.json", R"({"fps":24})");

  // The previous file must be there to be carried.
  fs::remove(out / "voices/R1/R1_L1_t1.wav");
  // The inputs and the origin match again, so the removed file is the only reason left for not
  // carrying L1.
  std::ofstream(out / "manifest.json") << R"({"rev":1,"timecodeOrigin":"00:00:00:00","clips":[{"cue":"L1","file":"voices/R1/R1_L1_t1.wav","inputs":")" + inputs + R"("}]})";
  EXPECT_EQ(plan(out, {{"changed", true}})["ok"]["files"][0]["carried"], false);
  fs::create_directories(out / "lines");
  std::ofstream(out / "voice.vtt") << "";
  // The names come in a fixed order, and an empty folder or an empty file counts as something to
  // replace.
  EXPECT_EQ(plan(out)["ok"]["replaces"], parse(R"(["voices","lines","voice.vtt","manifest.json"])"));
}

TEST_F(PlanStems, TheDestinationMustLieOutsideTheProject) {
  const fs::path link = scratch / "link";
  // The link lies outside the project but leads into it, so comparing the paths as written would
  // let link/sub through.
  fs::create_directory_symlink(folder(), link);
  for (const fs::path& destination : {folder(), folder() / "deliveries/new", link / "sub"}) {
    EXPECT_EQ(code(plan(destination)), "delivery.ownFolder") << destination;
  }
  EXPECT_TRUE(fs::is_directory(folder() / "deliveries/new")) << "created before the test";
  // film-2 begins with the same letters as film but is a neighbour of it, so the test must go by
  // whole path parts and not by a text prefix.
  EXPECT_EQ(code(plan(scratch / "library/film-2")), "ok");
}

TEST_F(PlanStems, TheFirstFailingStepOrLineEndsThePlan) {
  struct Case {
    std::string name;
    std::function<void()> change;
    Json opts;
    std::string code;
  };
  // Taken before any case runs, so a case can still find L2's file name after cues.json has been
  // changed or removed.
  const Json original_cues = cues();
  const fs::path saved = scratch / "processed-saved";
  fs::copy(folder() / "processed", saved, fs::copy_options::recursive);
  const std::string script = read_existing_file(folder() / "script.json").value();
  // Puts back the processed folder and the script, the only things the cases change. The folder is
  // removed first, so nothing a case left there survives the copy.
  const auto restore = [&] {
    fs::remove_all(folder() / "processed");
    fs::copy(saved, folder() / "processed", fs::copy_options::recursive);
    std::ofstream(folder() / "script.json") << script;
  };
  // Each case breaks one thing. With "{actor}" the lines of R1 would get a name, but L3 has no
  // role and ends up empty, and that one line ends the whole plan.
  const std::vector<Case> cases = {
      {"unclosed", [] {}, {{"template", "{line"}}, "template.unclosed"},
      {"unknown field", [] {}, {{"template", "{Line}"}}, "template.unknownField"},
      {"empty name for the line without a role", [] {}, {{"template", "{actor}"}}, "template.length"},
      {"empty template", [] {}, {{"template", ""}}, "template.length"},
      {"role unknown", [&] { write("script.json", R"({"roles":[],"lines":[{"id":"L1","roleId":"R9"}]})"); },
       Json::object(), "script.roleUnknown"},
      {"bad role id", [&] { write("script.json", R"({"roles":[{"id":"R-1"}],"lines":[{"id":"L1"}]})"); },
       Json::object(), "cast.invalid"},
      {"stem missing", [&] { fs::remove(folder() / "processed" / original_cues["cues"][1]["file"].get<std::string>()); },
       Json::object(), "delivery.stemMissing"},
      {"cue of another line", [&] { edit_cues([](Json& d) { d["cues"][0]["take"] = "L2-t1.wav"; }); },
       Json::object(), "delivery.cueMismatch"},
      {"cue take no take name", [&] { edit_cues([](Json& d) { d["cues"][0]["take"] = 5; }); },
       Json::object(), "delivery.cueMismatch"},
      {"no cues.json", [&] { fs::remove(folder() / "processed/cues.json"); }, Json::object(), "delivery.notProcessed"},
      {"cues only for cut lines", [&] {
         // With L1 cut and L5 without a take, none of the existing cues belongs to a line still to
         // be delivered, which counts as not processed.
         write("script.json", R"({"roles":[{"id":"R1"}],"lines":[{"id":"L1","roleId":"R1","cut":1},{"id":"L5"}]})");
       }, Json::object(), "delivery.notProcessed"},
      {"no script", [&] { fs::remove(folder() / "script.json"); }, Json::object(), "project.fileMissing"},
  };
  for (const auto& c : cases) {
    // The change runs here and not while the table is built, so each case starts from the restored
    // project.
    c.change();
    const Json got = plan(out, c.opts);
    EXPECT_EQ(code(got), c.code) << c.name << " " << got.dump();
    restore();
  }
  // Shows that restore brings back a project that can be planned, so the failures above came from
  // the cases.
  EXPECT_EQ(code(plan(out)), "ok");
}

TEST_F(PlanStems, TheStoreKeepsFourPlansUnderGrowingTokens) {
  EXPECT_EQ(plan(out)["ok"]["token"], 1);
  // A cancelled dialog takes no token, and a failed plan keeps nothing.
  EXPECT_EQ(call(Json{{"id", "film"}, {"opts", Json::object()}, {"title", "Deliver"}}), parse(R"({"ok":null})"));
  EXPECT_EQ(code(plan(out, {{"template", "{nope}"}})), "template.unknownField");
  EXPECT_EQ(plan(out)["ok"]["token"], 2);
  // Tokens 1 to 5 have now been given out, one more than the store holds, so the oldest plan,
  // token 1, is gone.
  for (int token = 3; token <= 5; ++token) EXPECT_EQ(plan(out)["ok"]["token"], token);
  {
    // The lock is held only inside this block and is given back before the later commands use the
    // same store.
    auto kept = plans->plans.lock();
    ASSERT_TRUE(kept.has_value());
    std::vector<std::uint64_t> tokens;
    for (const auto& [token, request] : **kept) tokens.push_back(token);
    EXPECT_EQ(tokens, (std::vector<std::uint64_t>{2, 3, 4, 5}));
    const PlanRequest& request = *(*kept)->at(5);
    EXPECT_EQ(request.id, "film");
    EXPECT_EQ(request.destination, out);
  }
  const auto drop = [&](Json token) {
    return testing::call_entry(table, app.app, "drop_plan", Json{{"token", std::move(token)}});
  };
  EXPECT_EQ(drop(3), parse(R"({"ok":null})"));
  // Dropping is repeatable: a token already dropped and one never given out both answer ok.
  EXPECT_EQ(drop(3), parse(R"({"ok":null})"));
  EXPECT_EQ(drop(99), parse(R"({"ok":null})"));
  // The store held 2, 3, 4 and 5; only the drop of 3 removed something.
  EXPECT_EQ(plans->plans.lock().value()->size(), 3u);

  // A plan for an unknown project still shows the dialog, then answers the builder's error.
  app.dialogs.answer(out);
  EXPECT_EQ(code(call(Json{{"id", "nobody"}, {"opts", Json::object()}, {"title", "Deliver"}})), "project.missing");
  EXPECT_EQ(app.dialogs.requests().back().start_folder, std::nullopt);

  // A token must be a non-negative integer. Other values are refused while the arguments are read,
  // with the argument's name in the message.
  for (const Json& token : {Json(2.5), Json(-1), Json("7"), Json(nullptr)}) {
    const Json got = drop(token);
    ASSERT_TRUE(got.contains("refused")) << token.dump() << got.dump();
    EXPECT_NE(got["refused"].get<std::string>().find("`token`"), std::string::npos) << got.dump();
  }
  for (const Json& opts : {parse(R"({"changed":1})"), parse(R"({"other":true})"),
                           parse(R"({"template":false})"), Json(nullptr)}) {
    // The count of dialogs before the call; it must not grow, as bad options are refused before
    // the user is asked for a folder.
    const std::size_t shown = app.dialogs.requests().size();
    const Json got = call(Json{{"id", "film"}, {"opts", opts}, {"title", "Deliver"}});
    ASSERT_TRUE(got.contains("refused")) << opts.dump() << got.dump();
    EXPECT_NE(got["refused"].get<std::string>().find("`opts`"), std::string::npos) << got.dump();
    EXPECT_EQ(app.dialogs.requests().size(), shown) << "no dialog for refused arguments";
  }
  // The last plan had token 5, so the unknown project and the refused calls in between used up no
  // number.
  EXPECT_EQ(plan(out)["ok"]["token"], 6);
}


// The export of a kept plan, through the command table.
class ExportStems : public PlanStems {
 protected:
  // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value.
  std::uint64_t token(Json opts = Json::object()) {
    const Json reply = plan(out, std::move(opts));
    EXPECT_TRUE(reply.contains("ok")) << reply.dump();
    return reply["ok"]["token"].get<std::uint64_t>();
  }
  // Hides the fixture's write for project files: inside these tests write(token) runs the export.
  Json write(std::uint64_t kept, const std::string& id = "film") {
    return testing::call_entry(table, app.app, "export_stems", Json{{"id", id}, {"token", kept}});
  }
  // The stage and done of every "export" job event.
  std::vector<std::pair<std::string, double>> export_events() const {
    std::vector<std::pair<std::string, double>> found;
    for (const auto& event : app.emitter.events()) {
      // The emitter also records other events, so only job events of kind export are counted.
      if (event.name == "job" && event.payload["kind"] == "export") {
        EXPECT_EQ(event.payload["project"], "film");
        found.emplace_back(event.payload["stage"], event.payload["done"].get<double>());
      }
    }
    return found;
  }
};

TEST_F(ExportStems, WritesTheDeliveryAndTheNextRevisionCarriesAndSetsAside) {
  fs::create_directories(out);
  // A file that belongs to no delivery; it must survive both exports.
  std::ofstream(out / "notes.txt") << "mine";
  const std::uint64_t first = token({{"lines", true}, {"raw", true}});
  // Drops what planning emitted, so the events read below come from the export alone.
  app.emitter.clear();
  const Json done = write(first);
  ASSERT_TRUE(done.contains("ok")) << done.dump();
  std::vector<std::string> keys;
  for (const auto& [key, value] : done["ok"].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"dest", "clips", "carried", "rev", "aside"}));
  EXPECT_EQ(done["ok"]["dest"], out.string());
  // Only the voice clips count here, not the three line copies or the three raw takes.
  EXPECT_EQ(done["ok"]["clips"], 3);
  EXPECT_EQ(done["ok"]["carried"], 0);
  EXPECT_EQ(done["ok"]["rev"], 1);
  EXPECT_TRUE(done["ok"]["aside"].is_null());
  // Two steps per clip with lines, one per raw take, then the end.
  const auto events = export_events();
  std::vector<std::string> stages;
  for (const auto& [stage, fraction] : events) stages.push_back(stage);
  EXPECT_EQ(stages, (std::vector<std::string>{"L1", "L2", "L3", "L1", "L2", "L3", ""}));
  ASSERT_EQ(events.size(), 7u);
  // Three clips at two steps and three raw takes make nine steps. The second event reports L2
  // after both steps of L1, hence 2/9.
  EXPECT_DOUBLE_EQ(events[1].second, 2.0 / 9.0);
  EXPECT_DOUBLE_EQ(events[6].second, 1.0);
  EXPECT_EQ(testing::folder_names(out), (std::set<std::string>{"notes.txt", "voices", "lines", "raw", "cue-sheet.csv",
                                                              "voice.srt", "voice.vtt", "manifest.json"}));
  const std::string voice = testing::read_bytes(out / "voices/R1/R1_L1_t1.wav");
  ASSERT_FALSE(voice.empty());

  // Planned without lines and raw. Nothing was processed since, so all three clips are carried
  // over.
  const Json again = write(token({{"changed", true}}));
  ASSERT_TRUE(again.contains("ok")) << again.dump();
  EXPECT_EQ(again["ok"]["rev"], 2);
  EXPECT_EQ(again["ok"]["carried"], 3);
  const fs::path aside = again["ok"]["aside"].get<std::string>();
  EXPECT_EQ(aside.parent_path(), out);
  EXPECT_TRUE(aside.filename().string().starts_with(".replaced-")) << aside;
  // The carried clip is in the new delivery and in the set-aside one, with the same bytes in both
  // places.
  EXPECT_EQ(testing::read_bytes(out / "voices/R1/R1_L1_t1.wav"), voice);
  EXPECT_EQ(testing::read_bytes(aside / "voices/R1/R1_L1_t1.wav"), voice);
  EXPECT_TRUE(fs::exists(aside / "lines"));
  // The new delivery has no line copies, so the old folder is moved aside and not left beside
  // files of another revision.
  EXPECT_FALSE(fs::exists(out / "lines"));
  EXPECT_EQ(testing::read_bytes(out / "notes.txt"), "mine");
  EXPECT_EQ(read_json_file(out / "manifest.json").value().value()["rev"], 2);
}

TEST_F(ExportStems, StaleTokensAndDuplicateNamesWriteNothing) {
  const auto code_of = [](const Json& reply) { return reply.contains("err") ? reply["err"].dump() : reply.dump(); };
  const std::uint64_t used = token();
  ASSERT_TRUE(write(used).contains("ok"));
  const std::string stale = R"({"code":"delivery.planStale"})";
  // A successful export uses up its plan, so the same token cannot write twice.
  EXPECT_EQ(code_of(write(used)), stale);
  const std::uint64_t other = token();
  EXPECT_EQ(code_of(write(other, "other")), stale);
  EXPECT_EQ(code_of(write(other)), stale);  // consumed by the refused call
  const std::uint64_t evicted = token();
  // Four newer plans fill the store and push out the one in evicted.
  for (int i = 0; i < 4; ++i) token();
  EXPECT_EQ(code_of(write(evicted)), stale);

  const auto before = testing::folder_names(out);
  // Planning lets repeated names through and only lists them; the export is where they are
  // refused, before anything is written.
  const Json refused = write(token({{"template", "{role}x"}}));
  EXPECT_EQ(code_of(refused), R"({"code":"template.duplicates","params":{"names":"voices/R1/R1x.wav"}})");
  EXPECT_EQ(testing::folder_names(out), before);
}

// A writer that fails part way leaves its staging folder to the builder, which removes it;
// the destination keeps the earlier delivery as it was.
TEST_F(ExportStems, AWriterFailureLeavesTheDestinationAsItWas) {
  ASSERT_TRUE(write(token()).contains("ok"));
  const std::set<std::string> before = testing::folder_names(out);
  const std::string voice = testing::read_bytes(out / "voices/R1/R1_L1_t1.wav");
  // The tool fails on whatever reads L2's processed cue, and only there.
  const std::string l2 = cues()["cues"][1]["file"].get<std::string>();
  // The pattern matches an argument that ends in the file's name. Any other call hands over to the
  // real tool by exec, so its exit code and output pass through unchanged.
  const fs::path failing = scratch.script(
      "failing-ffmpeg", "for a in \"$@\"; do case \"$a\" in *" + l2 +
                            ") echo 'cannot read' >&2; exit 1;; esac; done\nexec '" +
                            tool.string() + "' \"$@\"");
  // The same project folder as the fixture's studio, only with another tool behind it.
  const auto tooled = dubdesk::testing::folder_studio(scratch.path(), failing);
  PackageOptions options;
  options.lines = true;
  std::vector<std::string> stages;
  const DeliveryProgress progress = [&stages](std::uint64_t, std::uint64_t, std::string_view stage) {
    stages.emplace_back(stage);
    return Status{};
  };
  // Called directly, without a token or the store, because the command would use the app's own
  // studio with the real tool.
  const auto written = stems_package_write(*tooled, "film", out, options, progress);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, ErrorCode::FfmpegFailed) << error_text(written.error());
  // The error names the file as the delivery would hold it, not the processed file that could not
  // be read.
  EXPECT_EQ(written.error().params["file"], "lines/R1/L2.wav");
  // L2 is reported before its files are written, so it is in the list although it failed. L3 was
  // never begun.
  EXPECT_EQ(stages, (std::vector<std::string>{"L1", "L2"}));
  EXPECT_EQ(testing::folder_names(out), before);
  EXPECT_EQ(testing::read_bytes(out / "voices/R1/R1_L1_t1.wav"), voice);
}

// Cancelled while the tool writes a clip: "cancelled", the earlier delivery byte for byte as it
// was, no staging folder in the destination.
TEST_F(ExportStems, ACancelLeavesTheEarlierDelivery) {
  ASSERT_TRUE(write(token()).contains("ok"));
  const std::set<std::string> before = testing::folder_names(out);
  const std::string voice = testing::read_bytes(out / "voices/R1/R1_L1_t1.wav");
  const std::string manifest = testing::read_bytes(out / "manifest.json");
  // The tool waits at L2's clip until "go" exists, telling of it by "held".
  const std::string l2 = cues()["cues"][1]["file"].get<std::string>();
  const fs::path held = scratch.path() / "held";
  const fs::path go = scratch.path() / "go";
  // At L2's file the script creates held and then sleeps until go exists, after which the real
  // tool runs as usual.
  const fs::path holding = scratch.script(
      "holding-ffmpeg", "for a in \"$@\"; do case \"$a\" in *" + l2 + ") touch '" + held.string() +
                            "'; while [ ! -e '" + go.string() + "' ]; do sleep 0.02; done;; esac; done\nexec '" +
                            tool.string() + "' \"$@\"");
  const auto tooled = dubdesk::testing::folder_studio(scratch.path(), holding);
  // Planned through the app with the ordinary studio. The export below takes the plan from the
  // same store but works with the waiting tool.
  const std::uint64_t kept = token({{"lines", true}});
  // Joined before the worker starts, so the export already has its ticket when the cancel arrives.
  const JobTicket ticket = app.state.get<JobKinds>()->join(kExportJob);
  // The launch policy forces a thread of its own; a deferred call would run only at get(), and the
  // wait below would never see held.
  std::future<Json> written = std::async(std::launch::async, [&] {
    auto answer = export_stems(*tooled, *plans, app.emitter, ticket, "film", kept);
    return answer ? Json{{"ok", *answer}} : Json{{"err", serialize_app_error(answer.error())}};
  });
  // Waits at most 3000 * 10 ms = 30 s, so a run in which the tool is never reached fails instead
  // of hanging here.
  for (int i = 0; i < 3000 && !fs::exists(held); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(held)) << "no clip was held";
  EXPECT_EQ(testing::call_entry(table, app.app, "export_cancel", Json::object()).dump(), R"({"ok":null})");
  // Only after the cancel: released earlier, the export could run to its end and answer ok.
  std::ofstream(go) << "";
  // get() waits for the worker to return, so the destination is compared only once the export has
  // ended.
  EXPECT_EQ(written.get().dump(), R"({"err":{"code":"cancelled"}})");
  EXPECT_EQ(testing::folder_names(out), before);
  EXPECT_EQ(testing::read_bytes(out / "voices/R1/R1_L1_t1.wav"), voice);
  EXPECT_EQ(testing::read_bytes(out / "manifest.json"), manifest);
}

}  // namespace
}  // namespace dubdesk::test
