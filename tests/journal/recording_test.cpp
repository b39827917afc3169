// Keeping a capture's journal while it is recorded: opening it, appending blocks, the
// two-hour bound, failures of the disk, and closing it.
#include "journal/recording.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "disk_faults.hpp"
#include "journal/capture_reader.hpp"
#include "journal_fixture.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using journal_test::DiskCall;
using journal_test::DiskFault;
using journal_test::kCapture;
using journal_test::kOk;
using journal_test::refused;

// Takes the value without checking it, so it is meant for files the test expects to be there.
std::string file_text(const fs::path& path) { return read_existing_file(path).value(); }

// A block file of `count` samples that takes no room on disk: the program counts samples
// by the file's size.
void sparse_block(const fs::path& folder, std::uint32_t seq, std::uint64_t count) {
  // A block file is 8 bytes of position followed by 4 bytes per sample. The one-sample write
  // creates the file and its position, then truncate stretches it with a hole: a count of
  // 57,599,999 gives 8 + 230,399,996 = 230,400,004 bytes. The write has to come first, because
  // truncate does not create a file.
  const fs::path path = folder / block_file_name(seq);
  journal_test::write_block(folder, seq, 0, {0.0F});
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(8 + 4 * count)), 0);
}

// Opens the same capture twice. The first head has just the required members and is compared as
// text, layout included; the second adds the optional ones and is compared by its members.
TEST(JournalOpen, WritesTheHeadWithTheTimeOfNow) {
  journal_test::Journaled j;
  ASSERT_EQ(j.open(journal_test::head_of(kCapture)), kOk);
  const std::string head = file_text(j.folder() / "head.json");
  // The started time is matched by shape alone, since it comes from the clock. The capture id can
  // be spliced into the pattern because its hyphens are literal outside brackets.
  const std::regex five(std::string(R"(\{\n  "capture": ")") + kCapture +
                        R"(",\n  "project": "film-1",\n  "line": "L1",\n  "rate": 48000,\n)"
                        R"(  "started": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"\n\}\n)");
  EXPECT_TRUE(std::regex_match(head, five)) << head;

  Json full = journal_test::head_of(kCapture, 8000);
  // The new values must replace those of the first open, with two exceptions: the given start time
  // gives way to the present time, and the unknown member "extra" is dropped. A rev of 1000 is the
  // highest one accepted.
  full["line"] = "L2";
  full["started"] = "yesterday";
  full["variant"] = "short";
  full["rev"] = 1000;
  full["textKey"] = "0123456789abcdef";
  full["clock"] = "leader";
  full["filmStart"] = 12.5;
  full["extra"] = true;
  // Put on disk directly between the two opens, so that the second open meets a folder that
  // already holds a block.
  journal_test::write_block(j.folder(), 4, 0, {0.5F});
  ASSERT_EQ(j.open(full), kOk);
  const Json written = json_parse(file_text(j.folder() / "head.json")).value();
  // Collected in the order they are written, so the comparison checks the order of the members as
  // well as their names. It differs from the order in which the test set them.
  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"capture", "project", "line", "rate", "started",
                                            "textKey", "rev", "variant", "filmStart",
                                            "clock"}));
  EXPECT_EQ(written["line"], "L2");
  EXPECT_EQ(written["filmStart"], 12.5);
  EXPECT_EQ(written["clock"], "leader");
  EXPECT_EQ(written["rate"], 8000);
  EXPECT_NE(written["started"], "yesterday");
  // Opening again keeps the blocks already there.
  EXPECT_TRUE(fs::exists(j.folder() / "0000004.blk"));
}

TEST(JournalOpen, RefusesBadHeads) {
  journal_test::Journaled j;
  // Changes a single member of a valid head, so a refusal can come from that member alone.
  const auto with = [](const char* key, Json value) {
    Json meta = journal_test::head_of(kCapture);
    meta[key] = std::move(value);
    return meta;
  };
  // Begins the replies to members of the wrong type, of an unknown variant or missing altogether.
  // Values that decode but break a rule of the journal get a coded error instead: a rate of -1
  // cannot be a u32 and gets this text, while 12345 decodes and is then refused as a bad rate.
  const std::string refusal = "invalid args `meta` for command `journal_open`: ";
  struct Case {
    Json meta;
    Json reply;
  };
  // Several values sit just past a bound: the line has 17 characters, rev is 1001 with 1000 as the
  // maximum, and filmStart is -61 with -60 as the minimum.
  const std::vector<Case> cases = {
      {with("capture", "0F3C2A9E-1111-4222-8333-444455556666"),
       refused(ErrorCode::RequestInvalid, "bad capture id")},
      {with("project", "Film"),
       refused(ErrorCode::RequestInvalid, "journal: bad project, line or rate")},
      {with("project", ""),
       refused(ErrorCode::RequestInvalid, "journal: bad project, line or rate")},
      {with("line", "L1234567890123456"),
       refused(ErrorCode::RequestInvalid, "journal: bad project, line or rate")},
      {with("rate", 12345),
       refused(ErrorCode::RequestInvalid, "journal: bad project, line or rate")},
      {with("textKey", "0123456789ABCDEF"),
       refused(ErrorCode::RequestInvalid, "textKey: not a text key")},
      {with("rev", 1001), refused(ErrorCode::RequestInvalid, "rev: 1001 outside 0..1000")},
      {with("started", nullptr), Json{{"err", refusal + "invalid type: null, expected a string"}}},
      {with("rate", -1), Json{{"err", refusal + "invalid value: integer `-1`, expected u32"}}},
      {with("variant", "long"),
       Json{{"err", refusal + "unknown variant `long`, expected `short` or `full`"}}},
      {with("filmStart", -61), refused(ErrorCode::RequestInvalid, "filmStart: -61 outside -60..14400")},
      {with("filmStart", "12"), Json{{"err", refusal + "invalid type: string \"12\", expected f64"}}},
      {with("clock", "wall"),
       Json{{"err", refusal + "unknown variant `wall`, expected one of `picture`, `leader`, `coarse`, `none`, `output`"}}},
      {Json{{"project", "film-1"}, {"line", "L1"}, {"rate", 48000}},
       Json{{"err", refusal + "missing field `capture`"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meta.dump());
    EXPECT_EQ(j.open(c.meta), c.reply);
  }
  // The heads are checked before anything is written: after all these refusals not even the root
  // folder exists.
  EXPECT_FALSE(fs::exists(j.journal->root_folder));
  // Optional members may be null.
  EXPECT_EQ(j.open(with("rev", nullptr)), kOk);
  EXPECT_EQ(j.open(with("filmStart", nullptr)), kOk);
}

// Runs the cases against one open journal, in order, so blocks accepted early stay on disk while
// later cases run. The folder listing at the end covers them all together.
TEST(JournalAppend, ChecksHeadersAndBody) {
  journal_test::Journaled j;
  ASSERT_EQ(j.open(journal_test::head_of(kCapture)), kOk);
  // A well-formed id without a journal, which shows which checks come before the search for the
  // head and which come after it.
  const std::string never_opened = journal_test::kOtherCapture;
  // One sample, the smallest body that can be accepted.
  const std::string four = journal_test::float_bytes({0.25F});
  struct Case {
    const char* name;
    std::vector<Header> headers;
    std::optional<std::string> body;  // none: JSON arguments instead of a body
    Json reply;
    const char* stored = nullptr;  // the block file the append leaves, with `body`
  };
  // The values go in as raw text, so a case can send signs, blanks and numbers too large for the
  // integer types.
  const auto headers = [](std::string capture, std::string seq, std::string at) {
    return std::vector<Header>{{"x-capture", capture}, {"x-seq", seq}, {"x-at", at}};
  };
  // The replies also fix the order of the checks. For the capture never opened, 4294967296 (2^32)
  // is refused as too large, but 10000000 answers that the journal is missing; the seven-digit
  // rule is applied once the journal is found. At 48000 Hz two hours are 345,600,000 samples: from
  // position 345,599,999 one sample ends exactly there and is kept, two end one past it. Position
  // 2^64 is not a number, while 2^64 - 1 is, and adding its one sample must count as too long, not
  // wrap round to 0.
  const std::vector<Case> cases = {
      {"plus sign", headers(kCapture, "+7", "0"), four, kOk, "0000007.blk"},
      {"one sample", headers(kCapture, "42", "+10"), four, kOk, "0000042.blk"},
      {"last number", headers(kCapture, "9999999", "1"), four, kOk, "9999999.blk"},
      {"minus", headers(kCapture, "-7", "0"), four,
       refused(ErrorCode::RequestInvalid, "x-seq: not a number")},
      {"letter", headers(kCapture, "7a", "0"), four,
       refused(ErrorCode::RequestInvalid, "x-seq: not a number")},
      {"lone plus", headers(kCapture, "+", "0"), four,
       refused(ErrorCode::RequestInvalid, "x-seq: not a number")},
      {"empty", headers(kCapture, "", "0"), four,
       refused(ErrorCode::RequestInvalid, "x-seq: not a number")},
      {"position past 64 bits", headers(kCapture, "1", "18446744073709551616"), four,
       refused(ErrorCode::RequestInvalid, "x-at: not a number")},
      {"blank in the position", headers(kCapture, "1", " 1"), four,
       refused(ErrorCode::RequestInvalid, "x-at: not a number")},
      {"no capture",
       {{"x-seq", "1"}, {"x-at", "0"}},
       four,
       refused(ErrorCode::RequestInvalid, "no header x-capture")},
      {"no position",
       {{"x-capture", kCapture}, {"x-seq", "1"}},
       four,
       refused(ErrorCode::RequestInvalid, "no header x-at")},
      {"bad escape", headers("%zz", "1", "0"), four,
       refused(ErrorCode::RequestInvalid, "bad escape")},
      {"upper-case capture", headers("0F3C2A9E-1111-4222-8333-444455556666", "1", "0"), four,
       refused(ErrorCode::RequestInvalid, "bad capture id")},
      {"number past 32 bits, before the head", headers(never_opened, "4294967296", "0"), four,
       refused(ErrorCode::RequestInvalid, "x-seq: too large")},
      {"JSON arguments", headers(kCapture, "1", "0"), std::nullopt,
       refused(ErrorCode::RequestInvalid, "expected a WAV body")},
      {"never opened", headers(never_opened, "10000000", "0"), four,
       refused(ErrorCode::JournalMissing)},
      {"number past seven digits", headers(kCapture, "10000000", "0"), four,
       refused(ErrorCode::RequestInvalid, "journal: bad block")},
      {"empty body", headers(kCapture, "1", "0"), std::string(),
       refused(ErrorCode::RequestInvalid, "journal: bad block")},
      {"partial sample", headers(kCapture, "1", "0"), std::string(6, '\0'),
       refused(ErrorCode::RequestInvalid, "journal: bad block")},
      {"past two hours", headers(kCapture, "1", "345599999"), four + four,
       refused(ErrorCode::JournalTooLong)},
      {"ends at two hours", headers(kCapture, "1", "345599999"), four, kOk, "0000001.blk"},
      {"end past 64 bits", headers(kCapture, "2", "18446744073709551615"), four,
       refused(ErrorCode::JournalTooLong)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json reply;
    if (c.body) {
      reply = j.append_raw(c.headers, *c.body);
    } else {
      // Sends arguments where the command expects bytes, with headers that are valid, so the kind
      // of body is what gets refused.
      testing::ShellCall request{"journal_append", Json{{"x", 1}}, std::nullopt, c.headers};
      reply = testing::reply_json(j.harness.invoke(std::move(request)));
    }
    EXPECT_EQ(reply, c.reply);
    // The samples must follow the 8 bytes of position unchanged.
    if (c.stored) {
      const std::string file = file_text(j.folder() / c.stored);
      EXPECT_EQ(file.size(), 8 + c.body->size());
      EXPECT_EQ(file.substr(8), *c.body);
    }
  }
  // The exact listing shows that the refused appends left neither a block nor a temporary file
  // behind.
  EXPECT_EQ(testing::folder_names(j.folder()),
            (std::set<std::string>{"head.json", "0000007.blk", "0000042.blk", "9999999.blk",
                                   "0000001.blk"}));
  // The position is stored little-endian before the samples.
  EXPECT_EQ(file_text(j.folder() / "0000042.blk").substr(0, 8),
            std::string("\x0a\0\0\0\0\0\0\0", 8));
}

// The two-hour bound applies to two things, where a block ends and how many samples the journal
// holds in all, and a replaced block must not count twice in the latter.
TEST(JournalAppend, ReplacesABlockAndCountsWhatIsOnDisk) {
  journal_test::Journaled j;
  ASSERT_EQ(j.open(journal_test::head_of(kCapture, 8000)), kOk);
  // The second append reuses number 5 with fewer samples. The file must shrink to 8 + 4 * 400 =
  // 1608 bytes, and the total must be 400, not 1400.
  ASSERT_EQ(j.append(kCapture, 5, 0, std::vector<float>(1000, 0.1F)), kOk);
  ASSERT_EQ(j.append(kCapture, 5, 0, std::vector<float>(400, 0.2F)), kOk);
  EXPECT_EQ(fs::file_size(j.folder() / "0000005.blk"), 1608U);
  {
    // The inner scope releases the lock as soon as the total has been read.
    auto table = j.journal->open_captures.lock();
    EXPECT_EQ((*table)->entries.at(kCapture).total_samples, 400U);
  }

  // After a restart the first append counts the files on disk. At 8000 Hz two hours are
  // 57,600,000 samples: the blocks on disk hold all but one of them.
  const std::uint64_t limit = 57'600'000;
  // Overwrites block 5 behind the back of the first journal, whose total of 400 no longer fits the
  // disk.
  sparse_block(j.folder(), 5, limit - 1);
  // A second Journal on the same folder starts with an empty table, as the program does after a
  // restart, so its total has to come from the files.
  Journal restarted(j.journal->root_folder);
  // Calls journal_append directly, because the harness works on the first journal. Each call adds
  // one sample.
  const auto append = [&](std::uint32_t seq, std::uint64_t at) {
    return journal_append(restarted,
                          BlockUpload{kCapture, seq, at, journal_test::float_bytes({0.5F})});
  };
  // Refused for its end: position 57,600,000 plus one sample is one past the bound.
  EXPECT_EQ(append(6, limit).error(), error_new(ErrorCode::JournalTooLong));
  // Ends exactly at the bound and brings the total to exactly 57,600,000, so it is accepted.
  ASSERT_TRUE(append(6, limit - 1));
  // Refused for the total alone: the block would end at 1, but the journal is already full.
  EXPECT_EQ(append(7, 0).error(), error_new(ErrorCode::JournalTooLong));
  // Replacing block 5 counts only its new size.
  ASSERT_TRUE(journal_append(restarted,
                             BlockUpload{kCapture, 5, 0, journal_test::float_bytes({0.5F, 0.5F})}));
  // The total fell from 57,600,000 to 2 + 1 = 3 samples, so the block refused above now fits.
  EXPECT_TRUE(append(7, 0));
}

// Makes one step of an append fail at a time: flushing the temporary file, renaming it into place,
// flushing the folder. After the first two the folder must be as it was before.
TEST(JournalAppend, FailuresOfTheDiskAnswerErrorsAndLoseNoAcknowledgedBlock) {
  journal_test::Journaled j;
  ASSERT_EQ(j.open(journal_test::head_of(kCapture)), kOk);
  // Blocks of two samples at positions 0, 2 and 4, so the next free position is 6.
  for (std::uint64_t seq = 0; seq < 3; ++seq) {
    ASSERT_EQ(j.append(kCapture, seq, seq * 2, {0.1F * seq, 0.2F}), kOk);
  }
  const std::string block1 = file_text(j.folder() / "0000001.blk");
  const auto names = [&] { return testing::folder_names(j.folder()); };
  const std::set<std::string> three = {"head.json", "0000000.blk", "0000001.blk", "0000002.blk"};
  const std::string eio = "Input/output error";
  {
    // The new block is first written under a name holding ".incoming.". When flushing that file
    // fails, the append answers TakeNotSaved and the temporary file is gone again; failures at the
    // later steps answer JournalIo.
    DiskFault fault(DiskCall::Fsync, journal_test::name_holds(".incoming."));
    EXPECT_EQ(j.append(kCapture, 3, 6, {0.3F}), refused(ErrorCode::TakeNotSaved, eio));
    EXPECT_EQ(fault.failures(), 1);
    EXPECT_EQ(names(), three);
  }
  {
    // Fails the replacement of a block that was already acknowledged. Its old two samples must
    // survive byte for byte, not the three new ones.
    DiskFault fault(DiskCall::Rename, journal_test::name_holds("0000001.blk"));
    EXPECT_EQ(j.append(kCapture, 1, 2, {0.9F, 0.9F, 0.9F}), refused(ErrorCode::JournalIo, eio));
    EXPECT_EQ(fault.failures(), 1);
    EXPECT_EQ(names(), three);
    EXPECT_EQ(file_text(j.folder() / "0000001.blk"), block1);
  }
  {
    // The block is in place when the folder cannot be flushed, but it is not acknowledged.
    const fs::path folder = j.folder();
    // Matches the folder itself and none of the files in it, so the block's own flush and rename
    // go through first.
    DiskFault fault(DiskCall::Fsync, [&](const fs::path& path) { return path == folder; });
    EXPECT_EQ(j.append(kCapture, 3, 6, {0.3F}), refused(ErrorCode::JournalIo, eio));
    EXPECT_EQ(fault.failures(), 1);
  }
  // Position 7 follows the unacknowledged block 3, which covers 6 to 7 and stays on disk.
  ASSERT_EQ(j.append(kCapture, 4, 7, {0.4F}), kOk);
  // The sizes kept in memory still match the disk: 2 + 2 + 2 + 1 + 1 samples.
  auto table = j.journal->open_captures.lock();
  EXPECT_EQ((*table)->entries.at(kCapture).total_samples, 8U);
  auto loaded = load_capture(*j.journal, kCapture);
  ASSERT_TRUE(loaded);
  // The last block starts at 7 and holds one sample, so the capture ends at 8. Block 3 is among
  // the five loaded although its append answered an error.
  EXPECT_EQ(loaded->length, 8U);
  EXPECT_EQ(loaded->blocks.size(), 5U);
}

TEST(JournalAppend, APoisonedLockRefusesAppends) {
  journal_test::Journaled j;
  ASSERT_EQ(j.open(journal_test::head_of(kCapture)), kOk);
  try {
    // The exception leaves this scope while the lock is held. Unwinding releases it and leaves it
    // poisoned, which is how later users learn that a holder failed midway.
    auto held = j.journal->open_captures.lock();
    throw std::runtime_error("a holder fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(j.append(kCapture, 0, 0, {0.5F}),
            refused(ErrorCode::Internal, "poisoned journal lock"));
  // Opening and closing forget nothing then, and still work.
  EXPECT_EQ(j.open(journal_test::head_of(kCapture)), kOk);
  // Closing must get past the poisoned lock too, or the journal could not be removed until a
  // restart.
  EXPECT_EQ(j.call("journal_close", {{"capture", kCapture}}), kOk);
}

// Closing removes the folder on disk as well as what is kept in memory, and may be repeated.
TEST(JournalClose, RemovesTheJournal) {
  journal_test::Journaled j;
  ASSERT_EQ(j.open(journal_test::head_of(kCapture)), kOk);
  ASSERT_EQ(j.append(kCapture, 0, 0, {0.5F}), kOk);
  EXPECT_EQ(j.call("journal_close", {{"capture", kCapture}}), kOk);
  EXPECT_FALSE(fs::exists(j.folder()));
  // Without its head the capture counts as never opened, so a late append cannot bring the folder
  // back.
  EXPECT_EQ(j.append(kCapture, 1, 1, {0.5F}), refused(ErrorCode::JournalMissing));
  // Closing a journal that is already gone succeeds, but the id is still checked, as the malformed
  // one below shows.
  EXPECT_EQ(j.call("journal_close", {{"capture", kCapture}}), kOk);
  EXPECT_EQ(j.call("journal_close", {{"capture", "0F3C2A9E-1111-4222-8333-444455556666"}}),
            refused(ErrorCode::RequestInvalid, "bad capture id"));
  auto table = j.journal->open_captures.lock();
  // Both tables must forget the capture: entries holds its sizes, and recording would go on
  // marking it as in progress.
  EXPECT_TRUE((*table)->entries.empty());
  EXPECT_TRUE((*table)->recording.empty());
}

}  // namespace
}  // namespace dubdesk
