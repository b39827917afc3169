// The processing job on generated projects with the real tool: placement, fitting and
// overrun flags, progress, the cue table, claims, and the folder swap with its failures and
// a crash at it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "core/job/job_kinds.hpp"
#include "journal/disk_faults.hpp"
#include "process/process_fixture.hpp"
#include "process/process_job.hpp"
#include "project/project_claim.hpp"
#include "project/project_guard_wait.hpp"
#include "support/host_doubles.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::test {
namespace {

namespace fs = std::filesystem;
using journal_test::DiskCall;
using journal_test::DiskFault;

// A recipe with every strength at zero, so the audio stays close to the take and only the fit
// acts. The 8 lets the tempo rise by up to 8 percent, which is the 1.08 the tests expect. One test
// searches this text for "breath":0 and "warmth":0, so those spellings must stay.
constexpr const char* kJobFx =
    R"({"v":3,"noise":{"mode":"off"},"gate":0,"mud":0,"presence":0,"air":0,"deess":0,"comp":0,)"
    R"("warmth":0,"breath":0,"tone":0,"fit":8})";

// Two projects share one scratch library: the tests that render lines use film-1, those about the
// claim and the swap mostly use film-2. Each test describes its project through JSON files, calls
// run, then checks the answer, the events and the folder on disk.
struct ProcessingJob : RealProcess {
  void SetUp() override {
    RealProcess::SetUp();
    testing::write_project_record(scratch.path(), "film-1");
    testing::write_project_record(scratch.path(), "film-2");
  }
  fs::path folder(const std::string& id) const { return scratch / "library" / id; }
  void write(const std::string& id, const std::string& name, const std::string& json) const {
    // A fatal assertion leaves only this helper, so after a failed write the test itself goes on
    // and fails again further down.
    ASSERT_TRUE(write_json_pretty(folder(id) / name, parse(json)));
  }
  // Each call joins the job anew and builds its own progress, so a cancel reaches the run that had
  // joined by then and not a later one.
  Result<Json> run(const std::string& id) {
    ProcessProgress progress(emitter, id, jobs.join(kProcessJob));
    return process_project(*studio, id, Json(), progress);
  }
  // A 2 s take whose voice lasts from 0.5 s to 1.5 s.
  void write_voice(const std::string& id, const std::string& take) const {
    write_take(folder(id) / "takes" / take, burst(96000, 24000, 72000, 0.3));
  }
  // film-2: one line without a take, so a run renders nothing and goes straight to the swap.
  void write_empty_project() const {
    write("film-2", "script.json", R"({"lines":[{"id":"M1"}]})");
    write("film-2", "session.json", std::string(R"({"lines":{},"takes":{},"fx":)") + kJobFx + "}");
  }
  // Names every entry of the project folder that starts with ".processed", which covers staged
  // folders and ones moved aside, but not "processed" itself. Directory order is unspecified, so
  // compare the result with an empty list or sort it first.
  std::vector<std::string> old_folders(const std::string& id) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder(id))) {
      const auto name = entry.path().filename().string();
      if (name.starts_with(".processed")) names.push_back(name);
    }
    return names;
  }

  testing::RecordingEmitter emitter;
  JobKinds jobs;
};

TEST_F(ProcessingJob, RendersPlacesFitsAndFlagsEveryUncutLine) {
  // At 24 frames a second the windows below are in frames: 24 to 72 is second 1 to second 3.
  write("film-1", "film.json", R"({"fps":24})");
  write("film-1", "script.json", R"({"lines":[
      {"id":"L1","roleId":"a","window":[24,72]},
      {"id":"L2","roleId":"a","window":[100,120],"cut":true},
      {"id":"L3","roleId":"a","window":[260,270]}]})");
  // Only L3 has an entry under "takes". Its picture clock and film start of 10 s place it by the
  // film, while L1, without one, is placed by its window.
  write("film-1", "session.json",
        std::string(R"({"lines":{"L1":{"star":"L1-t1.wav"},"L2":{"star":"L2-t1.wav"},)"
                    R"("L3":{"star":"L3-t1.wav"}},"takes":{"L3-t1.wav":{"clock":"picture","filmStart":10.0}},"fx":)") +
            kJobFx + "}");
  // L2 gets a real take as well, so its missing output can only come from the cut.
  for (const char* take : {"L1-t1.wav", "L2-t1.wav", "L3-t1.wav"}) write_voice("film-1", take);

  const auto answer = run("film-1");
  ASSERT_TRUE(answer) << error_text(answer.error());
  const fs::path processed = folder("film-1") / "processed";
  EXPECT_EQ((*answer)["cues"], **read_json_file(processed / "cues.json"));
  EXPECT_EQ((*answer)["missing"], Json::array());
  EXPECT_TRUE(fs::exists(processed / "L1.wav"));
  EXPECT_TRUE(fs::exists(processed / "L3.wav"));
  EXPECT_FALSE(fs::exists(processed / "L2.wav"));
  EXPECT_EQ(old_folders("film-1"), std::vector<std::string>());

  const Json& cues = (*answer)["cues"]["cues"];
  // Fatal, because the checks below index both entries.
  ASSERT_EQ(cues.size(), 2U);
  // By its window: the voice's onset on the window start.
  const Json& first = cues[0];
  EXPECT_EQ(first["line"], "L1");
  EXPECT_EQ(first["file"], "L1.wav");
  EXPECT_EQ(first["picture"], false);
  // The start is exact because the onset is put on the window start. The end comes from the 1 s
  // voice, 24 frames later, and may differ by a frame.
  EXPECT_EQ(first["voice"][0], 24);
  EXPECT_NEAR(first["voice"][1].get<double>(), 48, 1);
  EXPECT_FALSE(first.contains("fit"));
  EXPECT_FALSE(first.contains("overrun"));
  // By picture: the onset stays at 10.5 s on the film (frame 252), before the window, and
  // the voice runs past it even at the largest tempo the recipe allows.
  const Json& second = cues[1];
  EXPECT_EQ(second["picture"], true);
  EXPECT_NEAR(second["voice"][0].get<double>(), 252, 1);
  // The voice lasts 24 frames and the window 10, so a full fit would need far more than the recipe
  // allows and the tempo stops at its limit.
  EXPECT_EQ(second["fit"], 1.08);
  ASSERT_EQ(second["overrun"].size(), 2U);
  EXPECT_EQ(second["overrun"][0]["kind"], "long");
  // At tempo 1.08 the 24 frames shrink to about 22.2, so the voice runs from frame 252 to about
  // 274.2. That is a little over 4 frames past the window's end at 270, within the tolerance
  // around 5.
  EXPECT_NEAR(second["overrun"][0]["frames"].get<double>(), 5, 1);
  EXPECT_EQ(second["overrun"][1]["kind"], "early");
  // The window starts at 260 and the voice at 252, 8 frames too soon.
  EXPECT_NEAR(second["overrun"][1]["frames"].get<double>(), 8, 1);
  const std::string log = (*answer)["log"];
  EXPECT_NE(log.find("L3: fitted to the window, tempo \u00d71.08"), std::string::npos) << log;
  // This match needs "kind" to be written before "frames", so it also depends on the key order of
  // the JSON.
  EXPECT_NE(log.find("L3: off the window [{\"kind\":\"long\",\"frames\":"), std::string::npos) << log;
  EXPECT_NE(log.find("L1 \u2190 L1-t1.wav  "), std::string::npos) << log;
  EXPECT_EQ(log.find("no chosen take"), std::string::npos) << log;

  std::vector<Json> progress;
  for (const auto& event : emitter.events()) progress.push_back(event.payload);
  // An event goes out as each line starts, with the share of lines already done: 0 of 2, then 1 of
  // 2, then a closing one with an empty stage. The cut line counts neither as a stage nor in the
  // share.
  EXPECT_EQ(progress, (std::vector<Json>{
                          parse(R"({"project":"film-1","kind":"process","stage":"L1","done":0.0})"),
                          parse(R"({"project":"film-1","kind":"process","stage":"L3","done":0.5})"),
                          parse(R"({"project":"film-1","kind":"process","stage":"","done":1.0})")}));
}

TEST_F(ProcessingJob, LinesRenderedSideBySideGiveWhatOneAfterAnotherGives) {
  // A tool that notes, as each run starts, how many of its runs are going on.
  const fs::path running = scratch / "running";
  const fs::path counts = scratch / "counts";
  const fs::path wrapper = scratch / "counting-ffmpeg";
  fs::create_directories(running);
  // Each run creates a marker named after its shell's process id before it counts the markers, so
  // a lone run notes 1 and the later of two overlapping runs notes at least 2. The real tool is
  // not started with exec, because the marker must be removed afterwards and the tool's exit
  // status passed on.
  std::ofstream(wrapper) << "#!/bin/sh\n: > '" << running.string() << "'/$$\nls '" << running.string()
                         << "' | wc -l >> '" << counts.string() << "'\n'" << tool.string()
                         << "' \"$@\"\nstatus=$?\nrm -f '" << running.string()
                         << "'/$$\nexit $status\n";
  fs::permissions(wrapper, fs::perms::owner_all);
  const auto counting = testing::folder_studio(scratch.path(), wrapper);
  // Reading also deletes the counts, otherwise the second run would report the peak of the first.
  const auto most_at_once = [&] {
    std::ifstream in(counts);
    int most = 0;
    for (int count = 0; in >> count;) most = std::max(most, count);
    fs::remove(counts);
    return most;
  };

  // Six lines of two recipes with breath detection on, one without a take, one fitted.
  std::string fx = kJobFx;
  // The 10 is the length of the text being replaced, quotes and colon included.
  fx.replace(fx.find(R"("breath":0)"), 10, R"("breath":60)");
  std::string role_fx = kJobFx;
  role_fx.replace(role_fx.find(R"("warmth":0)"), 10, R"("warmth":40)");
  write("film-1", "film.json", R"({"fps":24})");
  write("film-1", "script.json", R"({"lines":[
      {"id":"L1","window":[24,72]},{"id":"L2","roleId":"b","window":[100,148]},
      {"id":"L3","window":[200,210]},{"id":"L4","window":[300,348]},
      {"id":"L5","roleId":"b","window":[400,448]},{"id":"L6","window":[500,548]}]})");
  const std::string session =
      R"({"lines":{"L1":{"star":"L1-t1.wav"},"L2":{"star":"L2-t1.wav"},"L3":{"star":"L3-t1.wav"},)"
      R"("L5":{"star":"L5-t1.wav"},"L6":{"star":"L6-t1.wav"}},"takes":{},"roleFx":{"b":)" +
      role_fx + R"(},"fx":)" + fx + "}";
  int hz = 300;
  for (const char* take : {"L1-t1.wav", "L2-t1.wav", "L3-t1.wav", "L5-t1.wav", "L6-t1.wav"}) {
    // Every take has its own pitch, from 370 Hz up in steps of 70, so a line rendered from another
    // line's take would show in the byte comparison.
    write_take(folder("film-1") / "takes" / take, burst(96000, 24000, 72000, 0.3, hz += 70));
  }

  struct Run {
    Json answer;
    std::map<std::string, std::string> files;
    std::vector<Json> events;
    int most = 0;
  };
  const auto run_with = [&](std::size_t workers) {
    write("film-1", "session.json", session);  // breaths detected afresh each time
    emitter.clear();
    ProcessProgress progress(emitter, "film-1", jobs.join(kProcessJob));
    auto answer = process_project(*counting, "film-1", Json(), progress, workers);
    // A fatal assertion cannot be used in a lambda that returns a value, so a failure is recorded
    // here and the run goes on.
    EXPECT_TRUE(answer) << error_text(answer.error());
    Run run;
    run.answer = answer ? std::move(*answer) : Json();
    // The creation time differs between runs and would break the comparison of the answers.
    run.answer["cues"].erase("created");
    for (const auto& entry : fs::directory_iterator(folder("film-1") / "processed")) {
      // cues.json holds the run's time; the answer's table, compared below, is its content.
      if (entry.is_regular_file() && entry.path().filename() != "cues.json") {
        run.files[entry.path().filename().string()] = read_existing_file(entry.path()).value_or("");
      }
    }
    for (const auto& event : emitter.events()) run.events.push_back(event.payload);
    run.most = most_at_once();
    return run;
  };
  const Run side_by_side = run_with(4);
  const Run serial = run_with(1);
  // At least 2 proves that runs really overlapped, without which the comparison would show
  // nothing. At most 4 shows that the worker count also limits the tool's runs.
  EXPECT_GE(side_by_side.most, 2);
  EXPECT_LE(side_by_side.most, 4);
  EXPECT_EQ(serial.most, 1);
  EXPECT_EQ(side_by_side.answer, serial.answer);
  // Lines may finish in any order with several workers, yet the events must come in the same order
  // and with the same shares as in the serial run.
  EXPECT_EQ(side_by_side.events, serial.events);
  EXPECT_EQ(side_by_side.answer["missing"], parse(R"(["L4"])"));
  EXPECT_EQ(side_by_side.answer["cues"]["cues"].size(), 5U);
  EXPECT_EQ(side_by_side.answer["cues"]["cues"][2]["fit"], 1.08);
  // Equal sizes, together with finding every serial name below, mean that both runs wrote the same
  // set of files.
  ASSERT_EQ(side_by_side.files.size(), serial.files.size());
  for (const auto& [name, bytes] : serial.files) {
    // Comparing inside EXPECT_TRUE keeps whole audio files out of the failure message.
    EXPECT_TRUE(side_by_side.files.at(name) == bytes) << name << " differs";
  }
  // One event for each of the six lines, L4 without a take included, and the closing one.
  EXPECT_EQ(side_by_side.events.size(), 7U);
}

TEST_F(ProcessingJob, ACancelStopsTheRunAndKeepsTheOldFolder) {
  write("film-1", "script.json", R"({"lines":[{"id":"L1","window":[24,72]},{"id":"L3"}]})");
  write("film-1", "session.json",
        std::string(R"({"lines":{"L1":{"star":"L1-t1.wav"},"L3":{"star":"L3-t1.wav"}},)"
                    R"("takes":{},"fx":)") + kJobFx + "}");
  for (const char* take : {"L1-t1.wav", "L3-t1.wav"}) write_voice("film-1", take);
  const fs::path processed = folder("film-1") / "processed";
  fs::create_directories(processed);
  std::ofstream(processed / "marker") << "earlier run";
  // The cancel comes while the first line renders, as the stop at exit sends it.
  emitter.set_listener([&](const testing::EmittedEvent& event) {
    if (event.payload["stage"] == "L1") jobs.cancel(kProcessJob);
  });
  const auto cancelled = run("film-1");
  // Without this the second run below would be cancelled at its own L1 event.
  emitter.set_listener(nullptr);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().code, ErrorCode::Cancelled);
  // The marker alone means that nothing rendered before the cancel reached the installed folder.
  EXPECT_EQ(testing::folder_names(processed), std::set<std::string>{"marker"});
  std::vector<Json> progress;
  for (const auto& event : emitter.events()) progress.push_back(event.payload);
  // Neither L3 nor the closing event follows, so a cancelled run never reports itself as done.
  EXPECT_EQ(progress, (std::vector<Json>{parse(
                          R"({"project":"film-1","kind":"process","stage":"L1","done":0.0})")}));
  // A run after the cancel joins afresh and goes through.
  ASSERT_TRUE(run("film-1"));
  EXPECT_TRUE(fs::exists(processed / "L3.wav"));
}

TEST_F(ProcessingJob, ClaimsTheProjectAndListsLinesWithoutTakes) {
  write_empty_project();
  {
    // The claim lives until the end of this block, and its release is what lets the next run
    // through.
    auto claim = claim_project(*studio, "film-2");
    ASSERT_TRUE(claim);
    const auto busy = run("film-2");
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().code, ErrorCode::ProjectBusy);
  }
  const auto answer = run("film-2");
  ASSERT_TRUE(answer) << error_text(answer.error());
  EXPECT_EQ((*answer)["missing"], parse(R"(["M1"])"));
  EXPECT_EQ((*answer)["cues"]["cues"], Json::array());
  const std::string log = (*answer)["log"];
  // The list of lines without a take is the last thing in the log, with no newline after it.
  EXPECT_TRUE(log.ends_with("\nno chosen take: M1")) << log;
  EXPECT_TRUE(fs::exists(folder("film-2") / "processed" / "cues.json"));
}

TEST_F(ProcessingJob, ASwapFailureKeepsTheOldFolder) {
  write_empty_project();
  ASSERT_TRUE(run("film-2"));
  const fs::path processed = folder("film-2") / "processed";
  fs::create_directories(processed / "preview");
  std::ofstream(processed / "preview" / "kept.wav") << "p";
  {
    // The fault fails a rename when its predicate returns true, here the one that puts the new
    // folder at "processed". It lasts until the end of the block, so the later run swaps normally.
    DiskFault install(DiskCall::Rename,
                      [&](const fs::path& to) { return to.filename() == "processed"; });
    const auto failed = run("film-2");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, ErrorCode::ProcessInstall);
    // Exactly one failure means that the swap is not tried again.
    EXPECT_EQ(install.failures(), 1);
  }
  EXPECT_TRUE(fs::exists(processed / "preview" / "kept.wav"));
  EXPECT_EQ(old_folders("film-2"), std::vector<std::string>());
  // A successful swap carries the previews over and leaves no old folder behind; folders
  // an earlier version's swap moved aside go too.
  fs::create_directories(folder("film-2") / ".processed-old-1");
  ASSERT_TRUE(run("film-2"));
  EXPECT_TRUE(fs::exists(processed / "preview" / "kept.wav"));
  EXPECT_EQ(old_folders("film-2"), std::vector<std::string>());
}

TEST_F(ProcessingJob, ACleanUpFailureAfterTheSwapIsNoFailure) {
  write_empty_project();
  ASSERT_TRUE(run("film-2"));
  const fs::path moved = scratch / "library" / "film-2-moved";
  // Once the new folder is in place the project folder goes away, so listing it fails.
  DiskFault gone(DiskCall::Rename, [&](const fs::path& to) {
    // The predicate serves as a hook: the rename onto "preview" comes after the swap, so the
    // project folder is moved away at that moment. Returning false injects no failure of its own.
    if (to.filename() == "preview") fs::rename(folder("film-2"), moved);
    return false;
  });
  const auto answer = run("film-2");
  ASSERT_TRUE(answer) << error_text(answer.error());
  EXPECT_EQ((*answer)["missing"], parse(R"(["M1"])"));
  // The moved folder exists only if the hook ran, and the table inside it shows that the new
  // result was already installed.
  EXPECT_TRUE(fs::exists(moved / "processed" / "cues.json"));
}

TEST_F(ProcessingJob, ACrashAtTheSwapLeavesTheOldFolderInPlace) {
  write_empty_project();
  ASSERT_TRUE(run("film-2"));
  const fs::path processed = folder("film-2") / "processed";
  std::ofstream(processed / "marker") << "first run";
  // The run that dies needs its own process: SIGKILL runs no destructors, so the staged folder
  // stays behind as after a real crash, while the parent keeps the scratch folder and checks it.
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The kill comes just before the rename onto "processed". If that rename is never reached, the
    // child ends through _exit, which skips the fixture's clean-up of the shared scratch folder,
    // and the signal check in the parent fails.
    DiskFault crash(DiskCall::Rename, [](const fs::path& to) {
      if (to.filename() == "processed") ::raise(SIGKILL);
      return false;
    });
    (void)run("film-2");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  // The swap is one exchange: there is no moment without a "processed".
  EXPECT_TRUE(fs::exists(processed / "marker"));
  // The next run drops the staged folder the crash left and installs its own.
  ASSERT_TRUE(run("film-2"));
  EXPECT_FALSE(fs::exists(processed / "marker"));
  EXPECT_EQ(old_folders("film-2"), std::vector<std::string>());
}

TEST_F(ProcessingJob, OnlyTakesOfTheirOwnLineAreAnalysed) {
  // A chosen name from session.json that leads out of "takes" or to another line's take
  // is never decoded: the job would not render it either.
  const fs::path dir = folder("film-1");
  write_voice("film-1", "L1-t1.wav");
  write_voice("film-1", "L3-t1.wav");
  // The file exists, so L1's choice is left out because of where it leads and not because nothing
  // is there.
  write_take(dir / "secret.wav", std::vector<float>(4800, 0.1F));
  const std::vector<Json> lines = {parse(R"({"id":"L1"})"), parse(R"({"id":"L2"})"),
                                   parse(R"({"id":"L3"})"), parse(R"({"id":"L4","roleId":"b"})")};
  // L2 names a take that exists but belongs to L1. L4 names one of its own that was never written,
  // and its role gives it a different recipe.
  const Json session = parse(R"({"lines":{"L1":{"star":"../secret.wav"},"L2":{"star":"L1-t1.wav"},
      "L3":{"star":"L3-t1.wav"},"L4":{"star":"L4-t1.wav"}},"roleFx":{"b":{"v":3,"tone":50}}})");
  // This local hides the fixture's folder path of the same name.
  const Recipe project = migrate_recipe(Json());
  const auto recipes = line_recipes(lines, project, session);
  EXPECT_NE(recipe_key(recipes[3]), recipe_key(project));
  // L1, L2 and L3 share the project's recipe, and only L3 chose an existing take of its own.
  EXPECT_EQ(recipe_group_takes(lines, recipes, recipe_key(project), dir, session),
            std::vector<std::string>{"L3-t1.wav"});
  EXPECT_TRUE(recipe_group_takes(lines, recipes, recipe_key(recipes[3]), dir, session).empty());
}

TEST_F(ProcessingJob, TheGuardWaitGivesUpAfterFiveSeconds) {
  auto claim = claim_project(*studio, "film-1");
  ASSERT_TRUE(claim);
  // A clock that moves a second per reading.
  auto time = std::chrono::steady_clock::time_point();
  const SteadyNow clock = [&] { return time += std::chrono::seconds(1); };
  const auto start = time;
  const auto busy = wait_for_project_guard(*studio, "film-1", std::nullopt, clock);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().code, ErrorCode::ProjectBusy);
  // The clock moves in whole seconds, so the two bounds together allow only 7 s. A wait that
  // starts at reading 1 has its limit at 6, and 7 is the first reading past it.
  EXPECT_GT(time - start, std::chrono::seconds(6));
  EXPECT_LE(time - start, std::chrono::seconds(7));
  // A ticket that went stale ends the wait at once.
  const auto cell = std::make_shared<std::atomic<std::uint64_t>>(2);
  // The ticket holds 1 while the cell is at 2, which makes it stale. The project is still claimed,
  // so the answer shows that the cancel wins over the busy project.
  const auto cancelled = wait_for_project_guard(*studio, "film-1", JobTicket{cell, 1}, clock);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().code, ErrorCode::Cancelled);
}

}  // namespace
}  // namespace dubdesk::test
