// Listing the captures the journal holds.
#include "journal/listing.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/recovery_check.hpp"
#include "journal_fixture.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using journal_test::kCapture;
using journal_test::kOtherCapture;

// A well-formed id, so that its folder counts as a capture.
const std::string kThird = "0f3c2a9e-2222-4222-8333-444455556666";

// Writes a head directly, without journal_open, so a test can pick any project and start time; an
// empty start time leaves the key out of the file.
struct Listing : ::testing::Test, journal_test::Journaled {
  void head(const std::string& capture, const std::string& project, const std::string& started) {
    temp.write(folder(capture) / "head.json",
               R"({"capture":")" + capture + R"(","project":")" + project +
                   R"(","line":"L1","rate":8000)" +
                   (started.empty() ? "" : R"(,"started":")" + started + "\"") + "}");
  }
};

TEST_F(Listing, ListsEveryReadableCaptureOldestFirst) {
  EXPECT_EQ(call("journal_list"), Json({{"ok", Json::array()}}));

  head(kCapture, "film-1", "2026-03-01T10:00:00Z");
  journal_test::write_block(folder(kCapture), 0, 0, std::vector<float>(4000, 0.1F));
  // Two blocks over the same samples both count.
  journal_test::write_block(folder(kCapture), 1, 0, std::vector<float>(2000, 0.1F));
  // No project of this name is in the library, so the capture is still listed, but with a null
  // title.
  head(kOtherCapture, "gone", "2026-02-01T10:00:00Z");
  // Without a start time it is listed with an empty one, which sorts before every date; having no
  // blocks, it lasts 0 seconds.
  head(kThird, "film-1", "");
  // Left out: a name that is no capture id, a plain file, a damaged head, the head of
  // another capture.
  temp.write(journal->root_folder / "notes" / "head.json", "{}");
  temp.write(journal->root_folder / "0f3c2a9e-3333-4222-8333-444455556666", "x");
  temp.write(folder("0f3c2a9e-4444-4222-8333-444455556666") / "head.json", "{");
  temp.write(folder("0f3c2a9e-5555-4222-8333-444455556666") / "head.json",
             read_existing_file(folder(kCapture) / "head.json").value());

  const Json listed = call("journal_list");
  ASSERT_TRUE(listed.contains("ok")) << listed.dump();
  // The order is by start time: none, February, March. The last length is (4000 + 2000) / 8000 =
  // 0.75 seconds; counting the overlapping samples once would give 0.5.
  EXPECT_EQ(listed["ok"], Json::parse(R"([
    {"capture":")" + kThird + R"(","project":"film-1","line":"L1","rate":8000,"started":"",
     "title":"P","seconds":0.0},
    {"capture":")" + std::string(kOtherCapture) +
                                      R"(","project":"gone","line":"L1","rate":8000,
     "started":"2026-02-01T10:00:00Z","title":null,"seconds":0.0},
    {"capture":")" + std::string(kCapture) +
                                      R"(","project":"film-1","line":"L1","rate":8000,
     "started":"2026-03-01T10:00:00Z","title":"P","seconds":0.75}])"));
}

TEST_F(Listing, WithoutALibraryEveryTitleIsNull) {
  head(kCapture, "film-1", "2026-03-01T10:00:00Z");
  // The project film-1 exists on disk, but this Studio is given no library to look it up in. The
  // listing is called directly because the harness holds the fixture's own Studio, which has one.
  const auto no_library = std::make_shared<Studio>(temp / "settings.json", temp.path(),
                                                   Result<fs::path>(temp / "ffmpeg"), std::nullopt);
  const Json listed =
      list_journal(*journal, [&](std::string_view id) { return project_dir(*no_library, id); });
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0]["title"], nullptr);
}

// Takes one capture folder through three states: absent, with an unreadable head, and with a
// readable one.
TEST_F(Listing, ALibraryIsNotSwitchedWhileTheJournalListsACapture) {
  const Spool spool(temp / "data" / "recovery" / "spool");
  EXPECT_TRUE(ensure_nothing_to_recover(*studio, *journal, spool));
  // A folder whose head does not read is no capture.
  temp.write(folder(kCapture) / "head.json", "{}");
  EXPECT_TRUE(ensure_nothing_to_recover(*studio, *journal, spool));
  // Replaces the unreadable head; a readable head without a single block is already enough to hold
  // back the switch.
  head(kCapture, "film-1", "");
  EXPECT_EQ(ensure_nothing_to_recover(*studio, *journal, spool).error(),
            error_new(ErrorCode::LibraryRecoveryPending));
}

}  // namespace
}  // namespace dubdesk
