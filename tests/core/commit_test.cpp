// The commits on real folders, with the disk's failures injected (journal/disk_faults.hpp):
// what stands at the target, what is left of the temporary file or the staged folder, and
// that the folder holding the target is flushed.
#include "core/commit.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "journal/disk_faults.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using journal_test::DiskCall;
using journal_test::DiskFault;
using testing::folder_names;

// Each test gets a folder of its own, with the target and its temporary file side by side in it,
// so that listing the folder shows whether anything was left behind.
class Commits : public ::testing::Test {
 protected:
  std::string text(const fs::path& file) const { return read_existing_file(file).value(); }
  // A finished temporary file beside the target.
  fs::path temp(const std::string& bytes) const {
    return write_temp_file(folder.path(), "target", bytes).value();
  }
  fs::path target() const { return folder / "target"; }

  testing::TempFolder folder;
};

TEST_F(Commits, CommitFilePutsTheTemporaryFileInPlace) {
  struct Case {
    const char* name;
    Commit mode;
    bool target_exists;
    std::string stands;  // the target's bytes afterwards
    bool committed;
  };
  const Case cases[] = {
      {"replace over a target", Commit::Replace, true, "new", true},
      {"replace without a target", Commit::Replace, false, "new", true},
      {"no replace without a target", Commit::NoReplace, false, "new", true},
      {"no replace over a target", Commit::NoReplace, true, "old", false},
  };
  for (const Case& c : cases) {
    // Clears the target the previous case left; removing a file that is not there is no error.
    fs::remove(target());
    if (c.target_exists) folder.write(target(), "old");
    const fs::path made = temp("new");
    auto committed = commit_file(made, target(), c.mode);
    EXPECT_EQ(bool(committed), c.committed) << c.name;
    if (committed) EXPECT_FALSE(committed->unsynced) << c.name;
    // NoReplace reports an existing target as file_exists and leaves its bytes alone.
    if (!committed) EXPECT_EQ(committed.error(), std::errc::file_exists) << c.name;
    EXPECT_EQ(text(target()), c.stands) << c.name;
    // The temporary file is gone either way.
    EXPECT_EQ(folder_names(folder.path()), std::set<std::string>{"target"}) << c.name;
  }
}

TEST_F(Commits, CommitFileFlushesTheTargetsFolder) {
  const fs::path made = temp("new");
  // Set up after the temporary file is written, so the fault meets the commit's calls alone. It
  // picks the flush of the folder, not that of a file.
  DiskFault fault(DiskCall::Fsync, [&](const fs::path& path) { return path == folder.path(); });
  auto committed = commit_file(made, target(), Commit::Replace);
  ASSERT_TRUE(committed);
  EXPECT_EQ(fault.failures(), 1);
  // The flush failed after the rename: the target stands and the failure is told.
  EXPECT_EQ(committed->unsynced, std::error_code(EIO, std::system_category()));
  EXPECT_EQ(text(target()), "new");
}

TEST_F(Commits, AFailedRenameLeavesTheTargetAndRemovesTheTemporaryFile) {
  folder.write(target(), "old");
  const fs::path made = temp("new");
  // Fails the rename onto the target, picked by its destination name; the commit must then remove
  // the temporary file itself.
  DiskFault fault(DiskCall::Rename, [](const fs::path& to) { return to.filename() == "target"; });
  auto committed = commit_file(made, target(), Commit::Replace);
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error(), std::error_code(EIO, std::system_category()));
  EXPECT_EQ(text(target()), "old");
  EXPECT_EQ(folder_names(folder.path()), std::set<std::string>{"target"});
}

// The signal variant takes ready C strings and returns an errno number, 0 for success; a signal
// handler must not allocate memory. It is called directly here, not from a handler.
TEST_F(Commits, CommitInASignalHandlerPutsTheFileInPlace) {
  folder.write(target(), "old");
  const fs::path made = temp("new");
  EXPECT_EQ(commit_file_in_signal(made.c_str(), target().c_str(), folder.path().c_str()), 0);
  EXPECT_EQ(text(target()), "new");
  const fs::path second = temp("second");
  // The target's folder does not exist, so the commit fails with ENOENT; the second temporary file
  // must be gone, and the target from the first commit stays.
  const fs::path absent = folder / "absent" / "target";
  EXPECT_EQ(commit_file_in_signal(second.c_str(), absent.c_str(), folder.path().c_str()), ENOENT);
  EXPECT_EQ(folder_names(folder.path()), std::set<std::string>{"target"});
}

// Adds a finished staged tree beside the target, ready to be renamed into its place.
class FolderReplace : public Commits {
 protected:
  FolderReplace() {
    folder.write(staged / "new.txt", "new");
    folder.write(staged / "preview" / "new-preview", "new");
  }
  // Initialised after the base class has made the folder and before the constructor body writes
  // into this path.
  const fs::path staged = folder / ".target.next";
};

TEST_F(FolderReplace, AnExistingTreeIsReplacedAndRemoved) {
  folder.write(target() / "old.txt", "old");
  folder.write(target() / "kept" / "k.txt", "kept");
  // Names carried over from the old tree into the new one: kept survives the replacement, old.txt
  // does not, and absent, which neither tree has, is no error.
  constexpr std::string_view kCarried[] = {"kept", "absent"};
  auto replaced = replace_folder(staged, target(), kCarried);
  ASSERT_TRUE(replaced);
  EXPECT_FALSE(replaced->unsynced);
  EXPECT_EQ(folder_names(folder.path()), std::set<std::string>{"target"});
  EXPECT_EQ(folder_names(target()), (std::set<std::string>{"kept", "new.txt", "preview"}));
  EXPECT_EQ(text(target() / "kept" / "k.txt"), "kept");
}

TEST_F(FolderReplace, AMissingTargetIsMadeByTheRename) {
  auto replaced = replace_folder(staged, target());
  ASSERT_TRUE(replaced);
  EXPECT_EQ(folder_names(folder.path()), std::set<std::string>{"target"});
  EXPECT_EQ(text(target() / "new.txt"), "new");
}

TEST_F(FolderReplace, AFailedExchangeLeavesTheOldTreeWhole) {
  folder.write(target() / "old.txt", "old");
  folder.write(target() / "preview" / "old-preview", "old");
  {
    // The fault lasts for this block, so the later call with an absent staged folder meets a real
    // error and not the injected one.
    DiskFault fault(DiskCall::Rename,
                    [](const fs::path& to) { return to.filename() == "target"; });
    auto replaced = replace_folder(staged, target());
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), std::error_code(EIO, std::system_category()));
    EXPECT_EQ(fault.failures(), 1);
  }
  // The staged folder is removed after the failure, and the old preview holds none of the new
  // files: the two trees were not mixed.
  EXPECT_EQ(folder_names(folder.path()), std::set<std::string>{"target"});
  EXPECT_EQ(folder_names(target()), (std::set<std::string>{"old.txt", "preview"}));
  EXPECT_EQ(folder_names(target() / "preview"), std::set<std::string>{"old-preview"});

  // A staged folder that is not there changes nothing either.
  EXPECT_EQ(replace_folder(folder / "absent", target()).error(),
            std::errc::no_such_file_or_directory);
  EXPECT_EQ(text(target() / "old.txt"), "old");
}

// As with commit_file, a failed flush of the holding folder does not undo the replacement: the
// call succeeds and carries EIO in unsynced.
TEST_F(FolderReplace, TheTargetsFolderIsFlushed) {
  DiskFault fault(DiskCall::Fsync, [&](const fs::path& path) { return path == folder.path(); });
  auto replaced = replace_folder(staged, target());
  ASSERT_TRUE(replaced);
  EXPECT_EQ(fault.failures(), 1);
  EXPECT_EQ(replaced->unsynced, std::error_code(EIO, std::system_category()));
}

}  // namespace
}  // namespace dubdesk
