// Installing staged deliveries into a destination that also holds the user's own files.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "export/delivery/delivery_install.hpp"
#include "journal/disk_faults.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Fixture for the install tests. stage() builds a delivery, install_delivery moves it entry by
// entry into dest_ and journals what it did, and undo_install takes that journal to restore the
// destination.
class DeliveryInstallTest : public ::testing::Test {
 protected:
  // A staged delivery of the given revision text, with or without line files.
  fs::path stage(const std::string& rev, bool lines) {
    // Staging lies inside the destination, so the two share a file system and entries can change
    // place by rename.
    const fs::path staging = dest_ / ".proj.export-7";
    // The text carries the revision, so reading a file shows which delivery it came from.
    dir_.write(staging / "voices/R1/L1.wav", "voice " + rev);
    if (lines) dir_.write(staging / "lines/L1.wav", "line " + rev);
    for (const char* name : {"cue-sheet.csv", "voice.srt", "voice.vtt", "manifest.json"}) {
      dir_.write(staging / name, std::string(name) + " " + rev);
    }
    return staging;
  }

  // dest_ is initialised from dir_, so dir_ must be declared first.
  testing::TempFolder dir_;
  fs::path dest_ = dir_ / "dest";
};

TEST_F(DeliveryInstallTest, FirstDeliverySetsNothingAsideAndSecondMovesTheFirstAside) {
  dir_.write(dest_ / "notes.txt", "mine");
  fs::path staging = stage("1", true);
  std::optional<fs::path> aside;
  std::vector<InstallRecord> journal;
  ASSERT_TRUE(install_delivery(dest_, staging, aside, journal));
  EXPECT_FALSE(aside);
  // A record holds the entry's name, whether an earlier one was set aside, and whether a staged
  // one is to move in. The order is fixed, and raw has a record though it is in neither place.
  EXPECT_EQ(journal, (std::vector<InstallRecord>{{"voices", false, true}, {"lines", false, true},
                                                 {"raw", false, false}, {"cue-sheet.csv", false, true},
                                                 {"voice.srt", false, true}, {"voice.vtt", false, true},
                                                 {"manifest.json", false, true}}));
  EXPECT_EQ(testing::read_bytes(dest_ / "voices/R1/L1.wav"), "voice 1");
  fs::remove_all(staging);

  staging = stage("2", false);
  journal.clear();
  ASSERT_TRUE(install_delivery(dest_, staging, aside, journal));
  ASSERT_TRUE(aside);
  EXPECT_EQ(aside->parent_path(), dest_);
  const std::string name = aside->filename().string();
  EXPECT_TRUE(name.starts_with(".replaced-")) << name;
  // The equal length means a bare time stamp, 16 characters after the 10 of the prefix, with no
  // number added.
  EXPECT_EQ(name.size(), std::string(".replaced-20250301T090507Z").size()) << name;
  // The earlier line files go aside although this delivery has none.
  EXPECT_EQ(testing::folder_names(*aside),
            (std::set<std::string>{"voices", "lines", "cue-sheet.csv", "voice.srt", "voice.vtt", "manifest.json"}));
  EXPECT_EQ(testing::read_bytes(*aside / "voices/R1/L1.wav"), "voice 1");
  EXPECT_EQ(testing::read_bytes(dest_ / "voices/R1/L1.wav"), "voice 2");
  // lines is second in the install order, and clearing the journal makes index 1 point into this
  // run. The old folder went aside and nothing took its place.
  EXPECT_EQ(journal[1], (InstallRecord{"lines", true, false}));
  EXPECT_EQ(testing::read_bytes(dest_ / "notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(dest_ / "lines"));

  // A second run within the same second gets the numbered variant.
  fs::remove_all(staging);
  staging = stage("3", false);
  std::optional<fs::path> again;
  journal.clear();
  ASSERT_TRUE(install_delivery(dest_, staging, again, journal));
  ASSERT_TRUE(again);
  // Only a difference is asked for, which also holds if the clock reaches the next second between
  // the two runs.
  EXPECT_NE(*again, *aside);
}

TEST_F(DeliveryInstallTest, BusyEntryIsReportedAndTheEarlierDeliveryRestored) {
  dir_.write(dest_ / "notes.txt", "mine");
  fs::path staging = stage("1", true);
  std::optional<fs::path> aside;
  std::vector<InstallRecord> journal;
  ASSERT_TRUE(install_delivery(dest_, staging, aside, journal));
  fs::remove_all(staging);
  staging = stage("2", true);
  journal.clear();

  // The cue sheet is fourth in the order and an earlier one exists, so the rename fails while
  // setting the old sheet aside, after voices and lines were already replaced.
  journal_test::DiskFault busy(journal_test::DiskCall::Rename, journal_test::name_holds("cue-sheet.csv"), EBUSY);
  const auto installed = install_delivery(dest_, staging, aside, journal);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().code, ErrorCode::FileBusy);
  EXPECT_EQ(installed.error().params["file"], "cue-sheet.csv");
  EXPECT_FALSE(error_detail(installed.error()).empty());
  EXPECT_EQ(journal.size(), 3u);  // voices, lines, raw: the busy entry has no record
  // aside is filled in even when the install fails, because undo_install needs it to find the
  // earlier files.
  ASSERT_TRUE(aside);

  undo_install(dest_, staging, aside, journal);
  EXPECT_EQ(testing::read_bytes(dest_ / "voices/R1/L1.wav"), "voice 1");
  EXPECT_EQ(testing::read_bytes(dest_ / "lines/L1.wav"), "line 1");
  EXPECT_EQ(testing::read_bytes(dest_ / "cue-sheet.csv"), "cue-sheet.csv 1");
  EXPECT_EQ(testing::read_bytes(dest_ / "manifest.json"), "manifest.json 1");
  EXPECT_EQ(testing::folder_names(dest_),
            (std::set<std::string>{"notes.txt", "voices", "lines", "cue-sheet.csv", "voice.srt", "voice.vtt",
                                   "manifest.json"}));
}

// With no earlier delivery there is nothing to set aside, so the failing rename is the move into
// place. EIO there gives FileWriteFailed, where EBUSY gave FileBusy.
TEST_F(DeliveryInstallTest, EntryThatCannotMoveInIsAWriteFailure) {
  const fs::path staging = stage("1", false);
  std::optional<fs::path> aside;
  std::vector<InstallRecord> journal;
  journal_test::DiskFault stuck(journal_test::DiskCall::Rename, journal_test::name_holds("voice.srt"), EIO);
  const auto installed = install_delivery(dest_, staging, aside, journal);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().code, ErrorCode::FileWriteFailed);
  EXPECT_EQ(installed.error().params["file"], "voice.srt");
  // The last flag is true although the rename failed, so it does not prove that the entry arrived.
  // undo_install has to cope with such a record.
  EXPECT_EQ(journal.back(), (InstallRecord{"voice.srt", false, true}));
  undo_install(dest_, staging, aside, journal);
  EXPECT_FALSE(fs::exists(dest_ / "voices"));
  EXPECT_FALSE(fs::exists(dest_ / "cue-sheet.csv"));
  EXPECT_EQ(testing::folder_names(dest_), std::set<std::string>{});
}

}  // namespace
}  // namespace dubdesk
