// Choosing the library folder: the probe, the switch, the default folder and the dialog.
#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "app/recovery_check.hpp"
#include "core/json/reader.hpp"
#include "library/library_choice.hpp"
#include "library/recovery_guard.hpp"
#include "library_fixture.hpp"
#include "project/project_claim.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {
namespace {

using namespace library_test;

// Answers folder dialogs from a queue (none: cancelled) and records what was asked.
class QueuedDialogs : public Dialogs {
 public:
  std::deque<std::optional<fs::path>> answers;
  std::vector<DialogRequest> asked;

  std::optional<fs::path> pick_folder(const DialogRequest& request) override {
    // Recorded before the queue is looked at, so a cancelled dialog counts as shown too. An empty
    // list therefore means that no folder dialog was opened.
    asked.push_back(request);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::optional<fs::path> pick_file(const DialogRequest&) override { return std::nullopt; }
  std::vector<fs::path> pick_files(const DialogRequest&) override { return {}; }
  std::optional<fs::path> save_file(const DialogRequest&) override { return std::nullopt; }
};

// Each test gets a studio without a library, a HOME inside its temporary folder, and a journal and
// spool beside the settings file. Tests drive set_library, choose_library or pick_library and then
// compare the studio's library, the text of the settings and the folders on disk.
class LibraryChoice : public ::testing::Test {
 protected:
  // Reads past a poisoned lock, so the value can be checked whatever state a failed call left the
  // lock in.
  std::optional<fs::path> chosen() const { return *studio->library.read_ignoring_poison(); }
  // None when the file does not exist, so comparing two readings also works before anything was
  // saved.
  std::optional<std::string> settings() const { return read_text(studio->settings_file); }

  // A capture that could still be recovered (a head of its own without blocks is listed).
  void journal_capture() {
    const std::string capture = "0b7c2a9e-1d2f-4c3b-8a5e-9f0e1d2c3b4a";
    write_text(journal.root_folder / capture / "head.json",
               R"({"capture":")" + capture + R"(","project":"film","line":"L1","rate":48000})");
  }

  // The app's check of the journal and the spool, over the studio's library.
  RecoveryGuard recovery(const Studio& over) const {
    // The guard keeps a reference to the studio and a pointer to the fixture, so it must not
    // outlive either; the tests pass it straight into a call. The journal and spool are examined
    // when the guard runs, not when it is made.
    return RecoveryGuard{[this, &over] { return ensure_nothing_to_recover(over, journal, spool); }};
  }

  // The members below build their paths from this one, so it stays first. Being destroyed last, it
  // removes the tree after HOME has been put back.
  TempDir dir;
  ScopedHome home{dir / "home"};
  std::shared_ptr<Studio> studio = make_studio(dir, std::nullopt);
  Journal journal{dir / "data" / "recovery" / "journal"};
  Spool spool{dir / "data" / "recovery" / "spool"};
  // Where the default library is expected: under the HOME set above, so choosing it never touches
  // the real home folder.
  fs::path home_library = dir / "home" / "Halvorne Dubdesk";
};

// The exact text of a settings file that holds only the library. The path goes in unescaped, so it
// fits only folders whose names need no JSON escapes.
std::string settings_with_library(const fs::path& folder) {
  return "{\n  \"library\": \"" + folder.string() + "\"\n}\n";
}

TEST_F(LibraryChoice, ASwitchProbesRecordsThenSwitchesAndSweeps) {
  const fs::path library = dir / "new" / "nested" / "library";
  // Writing the leftover build also creates the library and its parents, so this first switch
  // meets a folder that already exists. The second one below has to create its folder.
  write_text(library / ".import-1-20250102T030405Z" / ".halvorne-staging", "");
  // The switch must replace the old library and keep the unrelated key, in its place before it.
  write_text(studio->settings_file, R"({"updateFeed":"https://feed","library":"/old"})");
  ASSERT_TRUE(set_library(*studio, library));
  EXPECT_EQ(chosen(), library);
  EXPECT_EQ(settings(), "{\n  \"updateFeed\": \"https://feed\",\n  \"library\": \"" +
                            library.string() + "\"\n}\n");
  // The probe file is gone and the leftover build was swept.
  EXPECT_TRUE(fs::is_empty(library));

  const fs::path fresh = dir / "fresh";
  ASSERT_TRUE(set_library(*studio, fresh));
  EXPECT_TRUE(fs::is_directory(fresh));
  EXPECT_TRUE(fs::is_empty(fresh));
  EXPECT_EQ(chosen(), fresh);
}

TEST_F(LibraryChoice, RefusedSwitchesLeaveEverythingAsItWas) {
  const fs::path current = dir / "current";
  ASSERT_TRUE(set_library(*studio, current));
  const auto before = settings();
  // A plain file used as a parent folder: nothing can be created below it, which gives the "Not a
  // directory" case.
  write_text(dir / "file", "x");

  struct Case {
    const char* name;
    fs::path folder;
    bool claim;  // a project is busy meanwhile
    AppError error;
  };
  const std::vector<Case> cases = {
      {"busy, another folder", dir / "other", true, error_new(ErrorCode::LibraryBusy)},
      {"busy, the current folder", current, true, error_new(ErrorCode::LibraryBusy)},
      {"not a folder", dir / "file" / "library", false,
       error_new(ErrorCode::LibraryUnwritable).with_detail("Not a directory")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one pass only, so the claim is released before the next case claims the same
    // project or expects none to be busy.
    std::optional<ProjectClaim> claim;
    if (c.claim) claim.emplace(std::move(claim_project(*studio, "film").value()));
    EXPECT_EQ(set_library(*studio, c.folder).error(), c.error);
    EXPECT_EQ(chosen(), current);
    EXPECT_EQ(settings(), before);
  }
  // The busy check has to come before the probe, which would have created this folder.
  EXPECT_FALSE(fs::exists(dir / "other"));

  // A folder whose name is not Unicode text cannot be recorded; nothing ends over it.
  const fs::path odd = dir / "odd\xFF";
  // The byte 0xFF never occurs in UTF-8, so the path cannot be written as JSON text. The refusal
  // must be an ordinary error that leaves the library and the settings alone.
  auto unrecorded = set_library(*studio, odd);
  ASSERT_FALSE(unrecorded);
  EXPECT_EQ(unrecorded.error().code, ErrorCode::LibraryUnwritable);
  EXPECT_EQ(chosen(), current);
  EXPECT_EQ(settings(), before);
}

TEST_F(LibraryChoice, PoisonedLocksRefuseTheSwitch) {
  // Each lock is poisoned in a studio of its own, so a refusal can come from that lock alone. Both
  // studios share the fixture's settings path, which lets the last check cover them together.
  const auto library_poisoned = make_studio(dir, dir / "current");
  poison(library_poisoned->library);
  EXPECT_EQ(set_library(*library_poisoned, dir / "other").error(), kPoisoned);

  const auto busy_poisoned = make_studio(dir, dir / "current");
  poison(busy_poisoned->busy);
  EXPECT_EQ(set_library(*busy_poisoned, dir / "other").error(), kPoisoned);
  // Only the busy lock is poisoned here, so the library can be read the normal way.
  EXPECT_EQ(*busy_poisoned->library.read().value(), dir / "current");
  EXPECT_FALSE(fs::exists(dir / "other"));
  EXPECT_FALSE(fs::exists(studio->settings_file));
}

TEST_F(LibraryChoice, ChooseMakesTheDefaultFolderTheLibrary) {
  // With the last argument false the default folder is taken. Its parent, the HOME folder, does
  // not exist yet either and has to be created along the way.
  ASSERT_TRUE(choose_library(*studio, recovery(*studio), false));
  EXPECT_EQ(chosen(), home_library);
  EXPECT_TRUE(fs::is_directory(home_library));
  EXPECT_EQ(settings(), settings_with_library(home_library));
}

TEST_F(LibraryChoice, RetryAppliesTheCurrentLibraryAgain) {
  // A retry works on the library the studio already has, so without one it fails and does not fall
  // back to the default folder.
  EXPECT_EQ(choose_library(*studio, recovery(*studio), true).error(),
            error_new(ErrorCode::LibraryNotChosen));
  EXPECT_FALSE(fs::exists(studio->settings_file));

  const fs::path library = dir / "library";
  ASSERT_TRUE(set_library(*studio, library));
  // With both the folder and the settings gone, the retry can only take the library from the
  // studio's memory, and it has to restore both.
  fs::remove_all(library);
  fs::remove(studio->settings_file);
  // Captures waiting for recovery do not stop a retry.
  journal_capture();
  ASSERT_TRUE(choose_library(*studio, recovery(*studio), true));
  EXPECT_TRUE(fs::is_directory(library));
  EXPECT_EQ(settings(), settings_with_library(library));
}

TEST_F(LibraryChoice, RecoverableCapturesStopANewChoice) {
  // A path without its ending: the cases add ".json" for the record and ".wav" for the audio, and
  // only the two together make a capture that can be recovered.
  const std::string kSpooled = "recovery/spool/0f3c2a9e-1111-4222-8333-444455556666";
  const std::string kSpoolRecord =
      R"({"project":"p","title":"P","line":"L1","capture":"0f3c2a9e-1111-4222-8333-444455556666",)"
      R"("secs":1.0,"error":{"code":"io"},"meta":{}})";
  const std::string kJournaled = "recovery/journal/0b7c2a9e-1d2f-4c3b-8a5e-9f0e1d2c3b4a";
  const std::string kHead =
      R"({"capture":"0b7c2a9e-1d2f-4c3b-8a5e-9f0e1d2c3b4a","project":"p","line":"L1","rate":8000})";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // under the data folder
    bool pending;
  };
  // Only what can be read back blocks a new choice. A valid head is enough in the journal, even
  // with no blocks, and in the spool an empty audio file still counts beside a valid record.
  // Leftovers that cannot be read must not lock the user out.
  const std::vector<Case> cases = {
      {"nothing", {}, false},
      {"a journaled capture", {{kJournaled + "/head.json", kHead}}, true},
      {"a journal head that does not read", {{kJournaled + "/head.json", "{}"}}, false},
      {"a journal folder without a head", {{kJournaled + "/0000001.blk", ""}}, false},
      {"a spooled capture", {{kSpooled + ".json", kSpoolRecord}, {kSpooled + ".wav", ""}},
       true},
      {"a spool record that does not read", {{kSpooled + ".json", "{}"}, {kSpooled + ".wav", ""}},
       false},
      {"a spool record without audio", {{kSpooled + ".json", kSpoolRecord}}, false},
      {"spooled audio without a record", {{kSpooled + ".wav", ""}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the journal, the spool and the settings of the previous case; the new studio below
    // likewise starts with no library.
    fs::remove_all(dir / "data");
    for (const auto& [file, text] : c.files) write_text(dir / "data" / file, text);
    const auto fresh = make_studio(dir, std::nullopt);
    QueuedDialogs dialogs;
    // Queued in the pending cases too, so a pick that skipped the guard would show the dialog and
    // switch the library, and both would be noticed.
    dialogs.answers.push_back(dir / "picked");
    if (c.pending) {
      const AppError pending = error_new(ErrorCode::LibraryRecoveryPending);
      EXPECT_EQ(choose_library(*fresh, recovery(*fresh), false).error(), pending);
      EXPECT_EQ(pick_library(*fresh, recovery(*fresh), dialogs, "Library").error(), pending);
      EXPECT_TRUE(dialogs.asked.empty());
      EXPECT_FALSE(fresh->library.read().value()->has_value());
    } else {
      EXPECT_TRUE(choose_library(*fresh, recovery(*fresh), false));
      // True means that a folder was picked and applied. It replaces the default folder that the
      // choice just above had set.
      EXPECT_EQ(pick_library(*fresh, recovery(*fresh), dialogs, "Library"), true);
      EXPECT_EQ(*fresh->library.read().value(), dir / "picked");
    }
  }
}

TEST_F(LibraryChoice, WithoutAHomeThereIsNoDefaultFolder) {
  // Hides the fixture's HOME for this test. The scopes nest: this one puts the fixture's value
  // back, and the fixture then restores the original.
  ScopedHome no_home(std::nullopt);
  EXPECT_EQ(default_library_dir().error(),
            error_new(ErrorCode::Io).with_detail("HOME is not set"));
  EXPECT_EQ(choose_library(*studio, recovery(*studio), false).error(),
            error_new(ErrorCode::Io).with_detail("HOME is not set"));
  EXPECT_FALSE(chosen());
}

// Folder names that are no text cannot be recorded in settings.json: they are refused
// before any folder is made.
TEST_F(LibraryChoice, FoldersThatAreNoTextAreRefusedBeforeAnythingIsMade) {
  // The escape \xfe ends before the m because m is not a hexadecimal digit; a letter from a to f
  // there would be read as part of it.
  const fs::path odd_home = dir / "h\xff\xfeme";
  ScopedHome no_text(odd_home);
  const AppError no_home = error_new(ErrorCode::Io).with_detail("HOME is not valid UTF-8");
  EXPECT_EQ(default_library_dir().error(), no_home);
  EXPECT_EQ(choose_library(*studio, recovery(*studio), false).error(), no_home);

  QueuedDialogs dialogs;
  // The last part of this path is plain text and only its parent is not, so the whole path has to
  // be checked.
  dialogs.answers.push_back(odd_home / "films");
  EXPECT_EQ(pick_library(*studio, recovery(*studio), dialogs, "Library").error(),
            error_new(ErrorCode::LibraryUnwritable)
                .with_detail("the folder's path is not valid UTF-8"));
  EXPECT_FALSE(chosen());
  EXPECT_FALSE(fs::exists(odd_home));
  EXPECT_FALSE(fs::exists(studio->settings_file));
}

TEST_F(LibraryChoice, PickShowsTheDialogAndSwitchesToThePickedFolder) {
  QueuedDialogs dialogs;
  // A cancelled dialog is not an error: the answer is false and nothing is stored.
  dialogs.answers.push_back(std::nullopt);
  EXPECT_EQ(pick_library(*studio, recovery(*studio), dialogs, "Choose"), false);
  EXPECT_FALSE(chosen());
  EXPECT_FALSE(fs::exists(studio->settings_file));

  // Exactly 120 characters, the longest title allowed; it must reach the dialog uncut.
  const std::string longest(120, 'x');
  dialogs.answers.push_back(dir / "picked");
  EXPECT_EQ(pick_library(*studio, recovery(*studio), dialogs, longest), true);
  EXPECT_EQ(chosen(), dir / "picked");
  EXPECT_EQ(settings(), settings_with_library(dir / "picked"));
  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(dialogs.asked[0].title, "Choose");
  EXPECT_EQ(dialogs.asked[1].title, longest);
  EXPECT_FALSE(dialogs.asked[1].start_folder);

  // A failed switch is the answer.
  write_text(dir / "file", "x");
  // The picked path is itself a plain file, so the switch fails after the dialog has closed. The
  // error is passed on, and the library from the earlier pick stays.
  dialogs.answers.push_back(dir / "file");
  EXPECT_EQ(pick_library(*studio, recovery(*studio), dialogs, "Choose").error().code,
            ErrorCode::LibraryUnwritable);
  EXPECT_EQ(chosen(), dir / "picked");
}

TEST_F(LibraryChoice, BadTitlesAreRefusedBeforeAnyDialog) {
  const AppError bad = error_invalid("a dialog title is one line of up to 120 characters");
  // One character over the limit, a line break, and a tab, which is refused although it keeps the
  // title on one line.
  for (const std::string& title : {std::string(121, 'x'), std::string("two\nlines"),
                                   std::string("tab\there")}) {
    QueuedDialogs dialogs;
    // If a bad title got through, this answer would become the library and the check after the
    // loop would fail.
    dialogs.answers.push_back(dir / "picked");
    EXPECT_EQ(pick_library(*studio, recovery(*studio), dialogs, title).error(), bad);
    EXPECT_TRUE(dialogs.asked.empty());
  }
  EXPECT_FALSE(chosen());
}

TEST_F(LibraryChoice, TheProbeCreatesOnlyWhenAsked) {
  const fs::path folder = dir / "a" / "b";
  // Neither folder exists. In this mode the probe reports that and creates nothing, not even the
  // parent.
  EXPECT_EQ(probe_writable(folder, ProbeMode::ExistingOnly).error(),
            std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(dir / "a"));
  ASSERT_TRUE(probe_writable(folder, ProbeMode::CreateMissing));
  EXPECT_TRUE(fs::is_empty(folder));
  // A leftover probe file of this process is reused and removed.
  write_text(folder / (".probe-" + std::to_string(::getpid())), "old");
  ASSERT_TRUE(probe_writable(folder, ProbeMode::ExistingOnly));
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace dubdesk
