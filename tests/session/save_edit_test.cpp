// Saving edits through the save_edit command: the revision check, the checks of every
// part, the merge with the stored session, the two-phase write and its recovery.
#include <gtest/gtest.h>

#include "support/host_doubles.hpp"
#include "support/invoke_harness.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/command/command_table.hpp"
#include "library/housekeeping.hpp"
#include "project/project_lock.hpp"
#include "session/commands.hpp"
#include "session/pending_save.hpp"
#include "session/save_edit.hpp"
#include "session_fixture.hpp"

namespace dubdesk {
namespace {

using namespace session_test;

// Written in compact form, unlike the indented layout the save produces, so an unchanged text also
// shows that the file was not rewritten. The windows end at 10 and 20, well inside the 1000 frames
// of the fixture's film.
constexpr std::string_view kEditedScript =
    R"({"title":"Film","roles":[{"id":"R1","name":"Anna"}],)"
    R"("lines":[{"id":"L1","text":"Hello","window":[0,10]},{"id":"L2","text":"Bye","window":[10,20]}]})";

// R9 and L7 do not exist in the script above, so a save is expected to drop both entries and keep
// R1 and L1-t1.wav.
constexpr std::string_view kMix =
    R"({"v":1,"layout":"stereo","bed":{"kind":"me","db":0,"mute":false,)"
    R"("duck":{"on":true,"depth":12,"attack":200,"hold":150,"release":500}},)"
    R"("roles":{"R1":{"db":-3,"mute":false,"pan":0},"R9":{"db":0,"mute":false,"pan":0}},)"
    R"("dialogue":{"db":0},"master":{"db":0},)"
    R"("clips":{"L1-t1.wav":{"db":1,"fadeIn":0,"fadeOut":0},"L7-t1.wav":{"db":1,"fadeIn":0,"fadeOut":0}}})";

// Runs the command through its table entry against a real project folder in a temporary library.
// The project has no edit.json, so its revision starts at 0, and no session or mix until a test
// writes one.
class SessionSaveEdit : public ::testing::Test {
 protected:
  SessionSaveEdit() {
    install_session(table);
    state.manage(studio);
    write_text(folder / "project.json", library_test::project_json("film", "Film"));
    write_text(folder / "script.json", std::string(kEditedScript));
    write_text(folder / "film.json", R"({"fps":25,"frames":1000})");
    touch(folder / "takes" / "L1-t1.wav");
    touch(folder / "takes" / "L1-t2.wav");
  }

  // The reply is an object with "ok" and the new revision, "err" with the error, or "refused" when
  // the arguments themselves do not fit.
  Json call(Json args) { return testing::call_entry(table, app, "save_edit", std::move(args)); }

  // The id and the revision are set last, over a copy of the parts, so a test names just the parts
  // it wants to save.
  Json save(std::uint64_t rev, const Json& parts = Json::object()) {
    Json args = parts;
    args["id"] = "film";
    args["rev"] = rev;
    return call(std::move(args));
  }

  Json document(std::string_view name) { return parse(read_text(folder / name).value()); }

  // The order of these members matters: folder and studio are built from dir, and app from the
  // five members before it. Moving app up would hand it members that are not constructed yet.
  TempDir dir;
  fs::path folder = dir / "library" / "film";
  std::shared_ptr<Studio> studio = library_test::make_studio(dir, dir / "library");
  CommandTable table;
  ManagedState state;
  testing::RecordingEmitter emitter;
  testing::ScriptedDialogs dialogs;
  testing::FakeChannels channels;
  testing::FakeWindows windows;
  AppHandle app{emitter, dialogs, channels, windows, state};
};

TEST_F(SessionSaveEdit, RevisionRisesByOneAndGuardsEverySave) {
  // With no edit.json the stored revision is 0, so a save based on 1 is as stale as one that is
  // behind.
  EXPECT_EQ(save(1), parse(R"({"err":{"code":"project.stale"}})"));
  EXPECT_EQ(save(0), parse(R"({"ok":1})"));
  EXPECT_EQ(document("edit.json"), parse(R"({"rev":1})"));
  EXPECT_EQ(save(0), parse(R"({"err":{"code":"project.stale"}})"));

  write_text(folder / "edit.json", R"({"rev":4})");
  EXPECT_EQ(save(4), parse(R"({"ok":5})"));
  EXPECT_EQ(read_text(folder / "edit.json"), "{\n  \"rev\": 5\n}\n");
  EXPECT_EQ(save(4), parse(R"({"err":{"code":"project.stale"}})"));

  // An edit.json that holds no whole-number revision stands for revision 0.
  for (const char* text : {R"({"rev":-2})", R"({"rev":3.0})", "[]", "{"}) {
    write_text(folder / "edit.json", text);
    EXPECT_EQ(edit_revision(folder), 0U) << text;
  }
  // The file still holds the unreadable "{" from the last round. The save treats it as revision 0
  // and replaces it with a proper one.
  EXPECT_EQ(save(0), parse(R"({"ok":1})"));
  EXPECT_FALSE(fs::exists(folder / "session-pending.json"));
}

TEST_F(SessionSaveEdit, TheLastRevisionIsNotRaisedPastItsLimit) {
  // This is 2^64 - 1, the largest value of a 64-bit unsigned number; adding one would wrap round
  // to 0.
  const std::string last = R"({"rev":18446744073709551615})";
  write_text(folder / "edit.json", last);
  const auto before = folder_contents(folder);
  // The revision matches, so the save is not stale; it is refused because there is no next number.
  // The state sent with it is not written either.
  EXPECT_EQ(save(18446744073709551615ULL, {{"state", parse(R"({})")}}),
            parse(R"({"err":{"code":"project.fileInvalid",
                      "params":{"file":"edit.json","detail":"the revision cannot be raised"}}})"));
  EXPECT_EQ(folder_contents(folder), before);
  EXPECT_EQ(save(18446744073709551614ULL), parse(R"({"err":{"code":"project.stale"}})"));
}

// A save that waited for the project's documents while the project was deleted finds it
// gone: it makes no folder of the project's name in the library and leaves the trashed
// copy as it was.
TEST_F(SessionSaveEdit, ASaveRacingADeleteMakesNoFolder) {
  // Declared before the thread, so it is destroyed after the thread has been joined, even when an
  // assertion leaves the test early.
  Json reply;
  std::jthread saver;
  {
    // Holding the project lock keeps the save waiting while the folder is moved to the trash. The
    // lock is released at the end of this block, and the save then goes on with a path that no
    // longer exists.
    const auto held = lock_project(folder);
    ASSERT_TRUE(held);
    saver = std::jthread([this, &reply] { reply = save(0, {{"state", parse(R"({})")}}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the save resolves its folder
    ASSERT_TRUE(delete_project(*studio, "film"));
  }
  // The reply is written by the other thread and may be read only after this join.
  saver.join();
  EXPECT_EQ(reply, parse(R"({"err":{"code":"project.missing"}})"));
  EXPECT_FALSE(fs::exists(folder));
  std::vector<fs::path> trashed(fs::directory_iterator(dir / "library" / ".trash"), {});
  // Must hold before trashed[0] is used below.
  ASSERT_EQ(trashed.size(), 1u);
  EXPECT_FALSE(fs::exists(trashed[0] / "edit.json"));
  EXPECT_FALSE(fs::exists(trashed[0] / "session-pending.json"));
}

TEST_F(SessionSaveEdit, ConcurrentSavesOnOneRevisionLetOnlyOneThrough) {
  // Sized in advance and never grown, so the reference each thread holds to its own element stays
  // valid and no two threads write to the same one.
  std::vector<Json> replies(8);
  {
    // The end of this block joins the eight threads, so the replies are complete when they are
    // counted.
    std::vector<std::jthread> savers;
    for (Json& reply : replies) {
      savers.emplace_back([this, &reply] { reply = save(0, {{"state", parse(R"({})")}}); });
    }
  }
  const auto count = [&replies](const Json& reply) {
    return std::count(replies.begin(), replies.end(), reply);
  };
  // One success and seven stale replies account for all eight saves. Had two saves read revision 0
  // before either wrote, there would be two successes.
  EXPECT_EQ(count(parse(R"({"ok":1})")), 1);
  EXPECT_EQ(count(parse(R"({"err":{"code":"project.stale"}})")), 7);
  EXPECT_EQ(document("edit.json"), parse(R"({"rev":1})"));
}

TEST_F(SessionSaveEdit, WritesOnlyThePartsOfTheSave) {
  const auto before = folder_contents(folder);
  EXPECT_EQ(save(0), parse(R"({"ok":1})"));
  auto after = folder_contents(folder);
  // Leaves out the one file that may differ, so the rest can be compared as a whole.
  after.erase("edit.json");
  EXPECT_EQ(after, before);  // a save without parts only raises the revision

  // A mix alone is checked against the stored script and leaves the other documents.
  EXPECT_EQ(save(1, {{"mix", parse(kMix)}}), parse(R"({"ok":2})"));
  const Json mix = document("mix.json");
  // R9 is gone and the levels are written as decimals, -3 as -3.0, while the fades stay whole
  // numbers.
  EXPECT_EQ(compact(mix["roles"]), R"({"R1":{"db":-3.0,"mute":false,"pan":0.0}})");
  EXPECT_EQ(compact(mix["clips"]), R"({"L1-t1.wav":{"db":1.0,"fadeIn":0,"fadeOut":0}})");
  EXPECT_EQ(read_text(folder / "script.json"), std::string(kEditedScript));
  EXPECT_FALSE(fs::exists(folder / "session.json"));

  // A script and a state: the state is checked against the new script and written in the
  // pretty layout.
  Json script = parse(kEditedScript);
  // Removes L2, the second line, so the state sent with this script refers to a line the stored
  // script still has but the new one lacks.
  script["lines"].erase(1);
  const Json state =
      parse(R"({"lines":{"L1":{"star":"L1-t1.wav"},"L2":{"status":"todo"}},"preroll":2})");
  EXPECT_EQ(save(2, {{"script", script}, {"state", state}}), parse(R"({"ok":3})"));
  EXPECT_EQ(document("script.json"), script);
  // The status of L2 is dropped with its line. The pre-roll of 2 is missing too, because there was
  // no stored session to take one from.
  EXPECT_EQ(read_text(folder / "session.json"),
            "{\n  \"lines\": {\n    \"L1\": {\n      \"star\": \"L1-t1.wav\"\n    }\n  },\n"
            "  \"takes\": {}\n}\n");
}

TEST_F(SessionSaveEdit, StateWithoutScriptIsCheckedAgainstTheStoredOne) {
  const Json state = parse(R"({"lines":{"L1":{"status":"review"},"L9":{}}})");
  EXPECT_EQ(save(0, {{"state", state}}), parse(R"({"ok":1})"));
  EXPECT_EQ(compact(document("session.json")),
            R"({"lines":{"L1":{"status":"review"}},"takes":{}})");
  // Without a script no line is known, so even L1 is dropped, yet the save succeeds.
  fs::remove(folder / "script.json");
  EXPECT_EQ(save(1, {{"state", state}}), parse(R"({"ok":2})"));
  EXPECT_EQ(compact(document("session.json")), R"({"lines":{},"takes":{}})");
}

TEST_F(SessionSaveEdit, MergesWhatTheNativeSideWrote) {
  // The stored side holds values that a save must not change: the digest and qc of a take, its
  // creation time, the pre-roll and the tones.
  write_text(folder / "session.json", R"({
    "lines": {},
    "takes": {
      "L1-t1.wav": {"rating": 1, "digest": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                    "qc": {"v": 3, "clipped": 0, "clips": [], "floor": null, "snr": null, "plosives": []}},
      "L1-t2.wav": {"rating": 2, "created": "2025-01-01T00:00:00Z"}
    },
    "preroll": 1,
    "tones": {"R1": "room-tone-a.wav"}
  })");
  // This state tries to replace the digest, the qc and the pre-roll, brings capture data for a new
  // take and leaves out L1-t2.wav and the tones.
  const Json state = parse(R"({
    "takes": {
      "L1-t1.wav": {"rating": 5, "digest": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "note": "good",
                    "qc": {"v": 3, "clipped": 9, "clips": [], "plosives": []}},
      "L2-t1.wav": {"rating": 3, "capture": "01234567-89ab-4def-8abc-0123456789ab", "rev": 2, "batch": "b1"}
    },
    "preroll": 2
  })");
  EXPECT_EQ(save(0, {{"state", state}}), parse(R"({"ok":1})"));
  // Rating and note come from the save, digest and qc from the stored take. The new L2-t1.wav
  // keeps its rating but loses capture, rev and batch. L1-t2.wav, missing from the save, is added
  // after the others with all its stored members, and the stored pre-roll of 1 wins over the 2.
  EXPECT_EQ(
      compact(document("session.json")),
      R"({"lines":{},"takes":{)"
      R"("L1-t1.wav":{"rating":5,"note":"good","digest":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)"
      R"("qc":{"v":3,"clipped":0,"clips":[],"floor":null,"snr":null,"plosives":[]}},)"
      R"("L2-t1.wav":{"rating":3},)"
      R"("L1-t2.wav":{"rating":2,"created":"2025-01-01T00:00:00Z"}},)"
      R"("preroll":1,"tones":{"R1":"room-tone-a.wav"}})");

  // Without a stored pre-roll the written session has none either.
  write_text(folder / "session.json", R"({"takes":{}})");
  EXPECT_EQ(save(1, {{"state", state}}), parse(R"({"ok":2})"));
  EXPECT_FALSE(document("session.json").contains("preroll"));
}

TEST_F(SessionSaveEdit, EveryRefusalLeavesTheFilesAsTheyWere) {
  write_text(folder / "edit.json", R"({"rev":3})");
  write_text(folder / "session.json", R"({"lines":{"L1":{"star":"L1-t1.wav"}},"takes":{}})");
  // 32 * 1024 * 1024 characters in the note alone; the session around it is larger still.
  std::string big_note(33554432, 'x');
  struct Case {
    std::string name;
    Json args;
    std::string reply;  // compact; "refused" for an argument refusal
  };
  // Apart from the stale case, the cases that give a usable revision give the stored 3, so they
  // get as far as the check they are meant for. The last case matters most for the order of work:
  // its script is valid, and it must still not be written when the mix after it fails.
  const std::vector<Case> cases = {
      {"stale", {{"id", "film"}, {"rev", 2}}, R"({"err":{"code":"project.stale"}})"},
      {"bad id",
       {{"id", "Film"}, {"rev", 3}},
       R"({"err":{"code":"request.invalid","params":{"detail":"bad project id"}}})"},
      {"no project", {{"id", "other"}, {"rev", 3}}, R"({"err":{"code":"project.missing"}})"},
      {"no rev", {{"id", "film"}}, "refused"},
      {"rev not a number", {{"id", "film"}, {"rev", "3"}}, "refused"},
      {"script line outside the film",
       {{"id", "film"},
        {"rev", 3},
        {"script", parse(R"({"lines":[{"id":"L1","text":"x","window":[0,1001]}]})")}},
       R"({"err":{"code":"script.lineOutside","params":{"line":"L1","from":0,"to":1001}}})"},
      {"state not a session",
       {{"id", "film"}, {"rev", 3}, {"state", parse(R"({"line":{}})")}},
       R"({"err":{"code":"request.invalid","params":{"detail":"session state: unknown field `line`, expected one of `lines`, `takes`, `fx`, `refs`, `roleFx`, `preroll`, `tones`"}}})"},
      {"state breaks a rule",
       {{"id", "film"}, {"rev", 3}, {"state", parse(R"({"lines":{"L1":{"star":"L2-t1.wav"}}})")}},
       R"({"err":{"code":"request.invalid","params":{"detail":"L1: take L2-t1.wav is of another line"}}})"},
      {"state too big",
       {{"id", "film"}, {"rev", 3}, {"state", {{"fx", {{"note", big_note}}}}}},
       R"({"err":{"code":"session.tooBig"}})"},
      {"mix not a mix",
       {{"id", "film"}, {"rev", 3}, {"mix", parse(R"({"v":1})")}},
       R"({"err":{"code":"request.invalid","params":{"detail":"mix: missing field `layout`"}}})"},
      {"valid script, bad mix after it",
       {{"id", "film"},
        {"rev", 3},
        {"script", parse(kEditedScript)},
        {"mix",
         [] {
           // The mix differs from the accepted one in this value alone, so the master level, 30
           // against a maximum of 24, is the one fault.
           Json mix = parse(kMix);
           mix["master"]["db"] = 30;
           return mix;
         }()}},
       R"({"err":{"code":"request.invalid","params":{"detail":"mix: master: 30 dB outside -60..+24"}}})"},
  };
  for (const auto& c : cases) {
    const auto before = folder_contents(folder);
    const Json reply = call(c.args);
    // For refused arguments only the kind of reply is compared, not its wording.
    if (c.reply == "refused") {
      EXPECT_TRUE(reply.contains("refused")) << c.name << ": " << compact(reply);
    } else {
      EXPECT_EQ(compact(reply), c.reply) << c.name;
    }
    EXPECT_EQ(folder_contents(folder), before) << c.name;
  }
}

TEST_F(SessionSaveEdit, PendingFileThatCannotBeWrittenTouchesNoDocument) {
  // A folder with content under the name of the pending file cannot be replaced by a file, so the
  // first phase of the write fails.
  fs::create_directories(folder / "session-pending.json" / "blocked");
  const auto before = folder_contents(folder);
  const Json reply = save(0, {{"script", parse(kEditedScript)}});
  ASSERT_TRUE(reply.contains("err"));
  EXPECT_EQ(reply["err"]["code"], "file.writeFailed");
  EXPECT_EQ(reply["err"]["params"]["file"], "session-pending.json");
  // The script is untouched and no edit.json appears, so the same save can be sent again with
  // revision 0.
  EXPECT_EQ(folder_contents(folder), before);
}

TEST_F(SessionSaveEdit, InterruptedSaveIsFinishedFromThePendingFile) {
  // The mix cannot replace a folder of its name: the save stops after the script and the
  // session, with the old revision and the whole save kept in the pending file.
  fs::create_directories(folder / "mix.json" / "blocked");
  Json script = parse(kEditedScript);
  script["title"] = "New";
  const Json state = parse(R"({"lines":{"L1":{"star":"L1-t1.wav"}}})");
  const Json reply = save(0, {{"script", script}, {"state", state}, {"mix", parse(kMix)}});
  ASSERT_TRUE(reply.contains("err")) << compact(reply);
  EXPECT_EQ(reply["err"]["code"], "file.writeFailed");
  EXPECT_EQ(document("script.json"), script);
  // The revision is written last. Its absence marks the save as unfinished, although the new
  // script is already in place.
  EXPECT_FALSE(fs::exists(folder / "edit.json"));
  // The pending file holds the checked parts, not the ones sent: the state has gained an empty
  // "takes", and the mix has lost R9 and L7. It also carries revision 1, the one the save would
  // have reached.
  const Json pending = document("session-pending.json");
  EXPECT_EQ(compact(pending),
            compact(Json{{"script", script},
                         {"state", parse(R"({"lines":{"L1":{"star":"L1-t1.wav"}},"takes":{}})")},
                         {"mix",
                          [] {
                            Json mix = parse(kMix);
                            mix["roles"].erase("R9");
                            mix["clips"].erase("L7-t1.wav");
                            // Reading the mix and writing it again gives the numbers their stored
                            // form, such as -3.0 for -3, so that the compact texts can be equal.
                            return parse(compact(mix_to_value(read_mix(mix).value())));
                          }()},
                         {"rev", 1}}));

  // While the obstacle stays, recovery fails and keeps the pending file.
  auto failed = apply_pending_save(folder);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::ProjectRecovery);
  // The recovery error wraps the original one, whose code is found in the detail text.
  EXPECT_NE(failed.error().params["detail"].get<std::string>().find("file.writeFailed"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(folder / "session-pending.json"));

  // The obstacle is a folder with content, so a plain remove would fail.
  fs::remove_all(folder / "mix.json");
  ASSERT_TRUE(apply_pending_save(folder));
  EXPECT_FALSE(fs::exists(folder / "session-pending.json"));
  EXPECT_EQ(document("edit.json"), parse(R"({"rev":1})"));
  EXPECT_EQ(compact(document("mix.json")), compact(pending["mix"]));
  EXPECT_EQ(compact(document("session.json")), compact(pending["state"]));
  // The recovered revision counts as the current one, so editing continues from 1.
  EXPECT_EQ(save(1), parse(R"({"ok":2})"));
}

TEST_F(SessionSaveEdit, PendingFilesThatNoLongerPassAreSetAside) {
  write_text(folder / "edit.json", R"({"rev":7})");
  struct Case {
    std::string name;
    std::string pending;
  };
  // Each text fails at a different stage: parsing, the rule that a star belongs to its own line,
  // and the rule that a line has an id.
  const std::vector<Case> cases = {
      {"not JSON", "{\"script\":"},
      {"state breaks a rule",
       R"({"script":null,"state":{"lines":{"L1":{"star":"L2-t1.wav"}}},"mix":null,"rev":8})"},
      {"script breaks a rule", R"({"script":{"lines":[{"id":""}]},"rev":8})"},
  };
  for (const auto& c : cases) {
    write_text(folder / "session-pending.json", c.pending);
    auto before = folder_contents(folder);
    before.erase("session-pending.json");
    // A rejected pending file is not a failure of the recovery: the call succeeds and the revision
    // stays at 7.
    ASSERT_TRUE(apply_pending_save(folder)) << c.name;
    // The pending file is set aside whole, not deleted; nothing else changes.
    auto after = folder_contents(folder);
    // Only the ending of the new name is relied on here, not the part before it.
    const auto aside = std::find_if(after.begin(), after.end(), [](const auto& entry) {
      return entry.first.ends_with(".rejected.json");
    });
    ASSERT_NE(aside, after.end()) << c.name;
    EXPECT_EQ(aside->second, c.pending) << c.name;
    // Built before the entry is erased, because erasing makes the iterator unusable.
    const fs::path aside_file = folder / aside->first;
    after.erase(aside);
    EXPECT_EQ(after, before) << c.name;
    // Otherwise the next round could find this file instead of its own.
    fs::remove(aside_file);
  }
  // Without a pending file there is nothing to do.
  const auto before = folder_contents(folder);
  ASSERT_TRUE(apply_pending_save(folder));
  EXPECT_EQ(folder_contents(folder), before);
}

TEST_F(SessionSaveEdit, PendingSaveWithoutRevisionTakesTheNextOne) {
  struct Case {
    std::string edit;  // "" for no edit.json
    std::string pending;
    std::uint64_t rev;
  };
  // A missing revision, or one that is a text such as "9", becomes the stored one plus one: 0
  // gives 1 and 4 gives 5. A numeric 9 is taken as it stands, even though it skips from 4 to 9.
  const std::vector<Case> cases = {
      {"", R"({"state":{"lines":{"L2":{"status":"retake"}}}})", 1},
      {R"({"rev":4})", R"({"state":{"lines":{"L2":{"status":"retake"}}},"rev":"9"})", 5},
      {R"({"rev":4})", R"({"state":{"lines":{"L2":{"status":"retake"}}},"rev":9})", 9},
  };
  for (const auto& c : cases) {
    fs::remove(folder / "edit.json");
    if (!c.edit.empty()) write_text(folder / "edit.json", c.edit);
    write_text(folder / "session-pending.json", c.pending);
    ASSERT_TRUE(apply_pending_save(folder)) << c.pending;
    EXPECT_EQ(edit_revision(folder), c.rev) << c.pending;
    EXPECT_EQ(compact(document("session.json")),
              R"({"lines":{"L2":{"status":"retake"}},"takes":{}})");
    EXPECT_FALSE(fs::exists(folder / "session-pending.json"));
  }
}

TEST_F(SessionSaveEdit, PoisonedLocksAreReported) {
  // A poisoned lock stays poisoned for the life of the process, so each case runs in a
  // child process of its own: a save of the documents only, and one that also writes the
  // session under the same lock.
  const auto expect_poisoned = [this](const Json& parts) {
    EXPECT_EXIT(
        {
          try {
            // The exception leaves this block while the lock is held, and that is what poisons it;
            // an ordinary release would not.
            auto held = lock_project(folder);
            throw std::runtime_error("failed while holding the lock");
          } catch (const std::runtime_error&) {
          }
          const Json reply = save(0, parts);
          std::exit(
              reply == parse(R"({"err":{"code":"internal","params":{"detail":"poisoned lock"}}})")
                  ? 0
                  : 1);
        },
        ::testing::ExitedWithCode(0), "");
  };
  expect_poisoned(Json::object());
  expect_poisoned({{"state", parse(R"({})")}});
}

}  // namespace
}  // namespace dubdesk
