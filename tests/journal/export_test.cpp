// Exporting a journaled capture as a WAV file through a scripted save dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "disk_faults.hpp"
#include "journal_fixture.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using journal_test::DiskCall;
using journal_test::DiskFault;
using journal_test::kCapture;
using journal_test::pcm24;
using journal_test::refused;

// Every file under the folder with its bytes.
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      // Keyed by relative path, so comparing two snapshots shows an added, removed or changed file
      // alike.
      files[fs::relative(entry.path(), folder).string()] = read_existing_file(entry.path()).value();
    }
  }
  return files;
}

// A capture of three samples at 8 kHz, written straight into the journal folder instead of through
// journal_open and journal_append, so that the test alone decides its blocks and their positions.
// The journal base and the members are set up before the constructor body, which needs the folder
// and the output path.
struct Exporting : ::testing::Test, journal_test::Journaled {
  Exporting() {
    fs::create_directories(out);
    temp.write(folder() / "head.json",
               R"({"capture":")" + std::string(kCapture) +
                   R"(","project":"film-1","line":"L1","rate":8000,"started":"x"})");
    journal_test::write_block(folder(), 0, 0, {0.5F, -1.0F});
    // Block 0 covers positions 0 and 1 and this one starts at 3, which leaves a gap at position 2;
    // its sample also lies above full scale.
    journal_test::write_block(folder(), 1, 3, {1.5F});
  }
  Json run(std::string title = "Save the interrupted recording") {
    return call("journal_export", {{"capture", kCapture}, {"title", std::move(title)}});
  }
  Json saved(const fs::path& path) const { return Json{{"ok", path.string()}}; }

  // What the two blocks join to at 24 bits: 0.5 * 8388608 = 4194304, -1.0 gives -8388608, the gap
  // at position 2 becomes 0, and 1.5 is clamped to the largest value, 8388607.
  const std::vector<std::int32_t> pcm = {4194304, -8388608, 0, 8388607};
  fs::path out = temp / "out";
};

TEST_F(Exporting, WritesTheJoinedCaptureWhereTheUserChose) {
  const auto journal_before = contents(journal->root_folder);
  harness.dialogs.answer(out / "take.wav");
  EXPECT_EQ(run(), saved(out / "take.wav"));
  const auto requests = harness.dialogs.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].title, "Save the interrupted recording");
  // Project, line and the first eight characters of the capture id.
  EXPECT_EQ(requests[0].suggested_name, "film-1-L1-0f3c2a9e.wav");
  ASSERT_EQ(requests[0].filters.size(), 1U);
  EXPECT_EQ(requests[0].filters[0].name, "WAV");
  EXPECT_EQ(requests[0].filters[0].extensions, std::vector<std::string>{"wav"});
  EXPECT_FALSE(requests[0].start_folder);

  const std::string wav = read_existing_file(out / "take.wav").value();
  // The length 44 is given because the literal contains zero bytes, at which a plain string would
  // end. The sizes follow from four samples of 3 bytes: data is 12 (0x0c), the RIFF size is 36 +
  // 12 = 48 (0x30), and the byte rate is 8000 * 3 = 24000 (0x5dc0, low byte first).
  EXPECT_EQ(wav.substr(0, 44), std::string("RIFF\x30\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0"
                                           "\x40\x1f\0\0\xc0\x5d\0\0\x03\0\x18\0data\x0c\0\0\0",
                                           44));
  EXPECT_EQ(pcm24(wav), pcm);
  // The journal is only read, and no temporary file is left beside the export.
  EXPECT_EQ(contents(journal->root_folder), journal_before);
  EXPECT_EQ(testing::folder_names(out), std::set<std::string>{"take.wav"});
  const Json listed = call("journal_list");
  ASSERT_EQ(listed["ok"].size(), 1U);

  // A cancelled dialog is no error: the reply is an ok without a path, and no file is added.
  harness.dialogs.cancel();
  EXPECT_EQ(run(), journal_test::kOk);
  EXPECT_EQ(testing::folder_names(out), std::set<std::string>{"take.wav"});
}

TEST_F(Exporting, GivesTheNameItsExtensionAndReplacesOnlyAConfirmedFile) {
  temp.write(out / "old.wav", "mine");
  temp.write(out / "kept.wav", "mine too");
  struct Case {
    const char* chosen;
    Json reply;  // the written name, or the refusal
  };
  // All cases write to the same folder, so their order matters: a changed name that an earlier
  // case had already written would be refused. Any spelling of .wav is kept, another extension is
  // replaced, and only the last one counts, so take.wav.bak becomes take.wav.wav. The dialog asked
  // about old.mp3, not about old.wav, so that existing file must not be replaced.
  const std::vector<Case> cases = {
      {"take.mp3", "take.wav"},
      {"bare", "bare.wav"},
      {"loud.WAV", "loud.WAV"},
      {"mixed.Wav", "mixed.Wav"},
      {"take.wav.bak", "take.wav.wav"},
      {"kept.wav", "kept.wav"},  // chosen as it is: the dialog asked before replacing it
      {"old.mp3", refused(ErrorCode::FileWriteFailed, "a file of this name exists already")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    harness.dialogs.answer(out / c.chosen);
    const Json reply = run();
    if (c.reply.is_string()) {
      EXPECT_EQ(reply, saved(out / c.reply.get<std::string>()));
      EXPECT_EQ(pcm24(read_existing_file(out / c.reply.get<std::string>()).value()), pcm);
    } else {
      // The refusal names old.wav, the file that would have been written, not the old.mp3 that was
      // chosen.
      Json expected = c.reply;
      expected["err"]["params"] =
          Json{{"file", "old.wav"}, {"detail", "a file of this name exists already"}};
      EXPECT_EQ(reply, expected);
    }
  }
  EXPECT_EQ(read_existing_file(out / "old.wav").value(), "mine");
  EXPECT_FALSE(fs::exists(out / "take.mp3"));
}

TEST_F(Exporting, RefusesBeforeAskingWhenTheTitleOrTheHeadFail) {
  struct Case {
    const char* name;
    Json args;
    Json reply;
  };
  const std::string title_rule = "a dialog title is one line of up to 120 characters";
  // The first case has a bad capture id as well as a title one character over the limit, which
  // shows that the title is checked first. The upper-case id is refused as malformed, while the
  // last id is well formed but has no folder in the journal.
  const std::vector<Case> cases = {
      {"long title",
       {{"capture", "nonsense"}, {"title", std::string(121, 't')}},
       refused(ErrorCode::RequestInvalid, title_rule)},
      {"line break",
       {{"capture", kCapture}, {"title", "Save\nit"}},
       refused(ErrorCode::RequestInvalid, title_rule)},
      {"upper case",
       {{"capture", "0F3C2A9E-1111-4222-8333-444455556666"}, {"title", "T"}},
       refused(ErrorCode::RequestInvalid, "bad capture id")},
      {"no head",
       {{"capture", journal_test::kOtherCapture}, {"title", "T"}},
       refused(ErrorCode::JournalMissing)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call("journal_export", c.args), c.reply);
  }
  EXPECT_TRUE(harness.dialogs.requests().empty());

  // A head without usable blocks is only found out after the dialog; nothing is written.
  fs::remove(folder() / "0000000.blk");
  fs::remove(folder() / "0000001.blk");
  harness.dialogs.answer(out / "take.wav");
  EXPECT_EQ(run(), refused(ErrorCode::JournalEmpty));
  // The refused calls above asked for no dialog, so this one request belongs to the run just made.
  EXPECT_EQ(harness.dialogs.requests().size(), 1U);
  EXPECT_TRUE(testing::folder_names(out).empty());
}

TEST_F(Exporting, AFailedExportLeavesTheTargetAsItWas) {
  temp.write(out / "take.wav", "the earlier export");
  const std::string eio = "Input/output error";
  {
    // The text with both dots matches the temporary file written beside the target, not take.wav
    // itself, so the failure comes before the rename.
    DiskFault fault(DiskCall::Fsync, journal_test::name_holds(".take.wav."));
    harness.dialogs.answer(out / "take.wav");
    EXPECT_EQ(run(), refused(ErrorCode::JournalIo, eio));
    EXPECT_EQ(fault.failures(), 1);
  }
  {
    // Here the file is written and flushed, and the rename onto take.wav fails; the matcher sees
    // the target of the rename, not its source.
    DiskFault fault(DiskCall::Rename, journal_test::name_holds("take.wav"));
    harness.dialogs.answer(out / "take.wav");
    Json expected = refused(ErrorCode::FileWriteFailed);
    expected["err"]["params"] = Json{{"file", "take.wav"}, {"detail", eio}};
    EXPECT_EQ(run(), expected);
    EXPECT_EQ(fault.failures(), 1);
  }
  EXPECT_EQ(read_existing_file(out / "take.wav").value(), "the earlier export");
  // Neither failure leaves its temporary file behind.
  EXPECT_EQ(testing::folder_names(out), std::set<std::string>{"take.wav"});
  // A folder that cannot hold the file.
  harness.dialogs.answer(temp / "missing" / "take.wav");
  Json expected = refused(ErrorCode::FileWriteFailed);
  expected["err"]["params"] = Json{{"file", "take.wav"}, {"detail", "No such file or directory"}};
  EXPECT_EQ(run(), expected);
}

}  // namespace
}  // namespace dubdesk
