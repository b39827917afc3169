// Reading a capture back: the head, the block files, and the join of the blocks into one
// 24-bit WAV stream.
#include "journal/capture_reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "journal/capture_wav.hpp"
#include "journal_fixture.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using journal_test::kCapture;
using journal_test::pcm24;
using journal_test::u32_at;

// Members are initialised in the order they are declared, and both the journal and the capture's
// folder are built from `temp`, so it has to stay first.
struct Reading : ::testing::Test {
  testing::TempFolder temp;
  Journal journal{temp / "journal"};
  fs::path folder = temp / "journal" / kCapture;

  // Some tests delete the folder just before calling this, so the write has to bring the folder
  // back as well.
  void head(const std::string& text) { temp.write(folder / "head.json", text); }
  // Names the fixture's own capture, since a head that names another one is refused.
  void head_at(std::uint32_t rate) {
    head(R"({"capture":")" + std::string(kCapture) + R"(","project":"p1","line":"L001","rate":)" +
         std::to_string(rate) + "}");
  }
};

TEST_F(Reading, ReadsAndChecksTheHead) {
  // The shared start of most rows, with the right capture id, so that what follows it decides the
  // outcome.
  const std::string capture = R"({"capture":")" + std::string(kCapture) + R"(",)";
  const auto corrupt = [](std::string detail) {
    return error_new(ErrorCode::FileCorrupt).with_string("file", "head.json").with_detail(detail);
  };
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: no head.json
    std::optional<AppError> error;
  };
  // The kind of error depends on how far the reading got: no file is JournalMissing, text that
  // does not parse into a head is FileCorrupt with the parser's message, and a parsed head with an
  // unaccepted rate or another capture's id is JournalCorrupt. Column 93 is the closing quote of
  // the second "rate" key, so the duplicate is reported at the key, before its value.
  const std::vector<Case> cases = {
      {"no head", std::nullopt, error_new(ErrorCode::JournalMissing)},
      {"empty", "", corrupt("EOF while parsing a value at line 1 column 0")},
      {"not a record", "[]", corrupt("invalid type: sequence, expected struct Head")},
      {"rate twice", capture + R"("project":"p","line":"L","rate":8000,"rate":8000})",
       corrupt("duplicate field `rate` at line 1 column 93")},
      {"without rate", capture + R"("project":"p","line":"L"})", corrupt("missing field `rate`")},
      {"odd rate", capture + R"("project":"p","line":"L","rate":12345})",
       error_new(ErrorCode::JournalCorrupt)},
      {"another capture",
       R"({"capture":"0f3c2a9e-aaaa-4bbb-8ccc-ddddeeeeffff","project":"p","line":"L","rate":8000})",
       error_new(ErrorCode::JournalCorrupt)},
      {"unknown key, no started", capture + R"("x":[1],"project":"p","line":"L","rate":8000})",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the head of the row before, so that a row without text really has no file.
    fs::remove_all(folder);
    if (c.text) head(*c.text);
    auto read = read_head(journal, kCapture);
    if (c.error) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), *c.error) << error_text(read.error());
    } else {
      ASSERT_TRUE(read) << error_text(read.error());
      EXPECT_EQ(read->folder, folder);
      // Keys that the text lacks come back as default values, and the unknown "x" is passed over.
      EXPECT_EQ(read->head, (Head{kCapture, "p", "L", 8000, "", {}, {}, {}, {}, {}}));
    }
  }
  // The id is refused for its form, here its capital letters, and not reported as a missing
  // capture.
  EXPECT_EQ(read_head(journal, "0F3C2A9E-1111-4222-8333-444455556666").error(),
            error_invalid("bad capture id"));
  fs::remove_all(folder);
  // A folder in the place of head.json: something is there but cannot be read, which is a
  // different error from no head at all.
  fs::create_directories(folder / "head.json");
  EXPECT_EQ(read_head(journal, kCapture).error().code, ErrorCode::FileUnreadable);
}

TEST_F(Reading, TakesOnlyBlockFilesOfWholeSamples) {
  head_at(48000);
  // Each name misses the pattern of seven digits and a lower-case ".blk" in one way. The files
  // hold 20 bytes, enough for samples, so only the name can rule them out.
  for (const char* name : {"0000001.BLK", "000001.blk", "00000001.blk", "0000001.blk.tmp",
                           ".incoming.1.2.tmp", "000a001.blk"}) {
    temp.write(folder / name, std::string(20, '\0'));
  }
  EXPECT_EQ(load_capture(journal, kCapture).error(), error_new(ErrorCode::JournalEmpty));
  // A block is an 8-byte position followed by 4-byte samples. 11 bytes hold no whole sample, so
  // the file is left out; 12 hold one; 13 also hold one, and the odd byte is ignored.
  temp.write(folder / "0000002.blk", std::string(11, '\0'));
  temp.write(folder / "0000003.blk", std::string(12, '\0'));
  temp.write(folder / "0000004.blk", std::string(13, '\0'));
  // The name fits, but a folder is not a block.
  fs::create_directories(folder / "0000005.blk");
  auto blocks = scan_blocks(folder);
  ASSERT_TRUE(blocks);
  // Keyed by number, so the comparison does not depend on the order in which the scan lists the
  // files.
  std::map<std::uint32_t, std::uint64_t> counts;
  for (const BlockFile& block : *blocks) counts[block.seq] = block.count;
  EXPECT_EQ(counts, (std::map<std::uint32_t, std::uint64_t>{{3, 1}, {4, 1}}));
  // A folder that is not there is an error of reading, unlike one that merely holds no blocks.
  EXPECT_EQ(scan_blocks(temp / "nothing").error().code, ErrorCode::JournalIo);
}

TEST_F(Reading, JoinsBlocksByTheirPositions) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Block {
    std::uint32_t seq;
    std::uint64_t at;
    std::vector<float> samples;
  };
  struct Case {
    const char* name;
    std::uint32_t rate;
    std::vector<Block> blocks;
    std::vector<std::int32_t> pcm;
    double sum_squares;  // of the samples as stored: clamped, NaN as 0
    // Samples taken from blocks, without the silence that fills gaps: 3 in the gap row, though the
    // WAV holds 6.
    std::uint64_t count;
    double peak;
  };
  const std::uint64_t two_hours_at_8k = 57'600'000;
  // In the overlap row the first block covers positions 0 to 2 and the second starts at 2, so its
  // first sample is skipped and two are added: 3 × 0.0625 + 2 × 0.25 = 0.6875. In the last row the
  // second block would end one sample past the limit and is dropped whole, not clipped. In the
  // first row 1.5 is clamped to 8388607, the largest 24-bit value, which is why its square is a
  // little under 1.
  const std::vector<Case> cases = {
      {"values",
       48000,
       {{0, 0, {1.5F, -1.0F, 0.5F, -0.5F, 0.0F}}},
       {8388607, -8388608, 4194304, -4194304, 0},
       std::pow(8388607.0 / 8388608, 2) + 1.5,
       5,
       1.0},
      {"not a number", 48000, {{0, 0, {nan, 0.5F}}}, {0, 4194304}, 0.25, 2, 0.5},
      {"positions, not numbers, order",
       48000,
       {{1, 0, {0.25F, 0.25F}}, {3, 4, {0.75F, 0.75F}}, {2, 2, {-0.5F, -0.5F}}},
       {2097152, 2097152, -4194304, -4194304, 6291456, 6291456},
       1.75,
       6,
       0.75F},
      {"gap of silence",
       48000,
       {{0, 0, {0.5F, 0.5F}}, {1, 5, {-1.0F}}},
       {4194304, 4194304, 0, 0, 0, -8388608},
       1.5,
       3,
       1.0F},
      {"same position: the lower number first",
       48000,
       {{2, 0, {0.5F, 0.5F, 0.5F}}, {1, 0, {0.25F, 0.25F}}},
       {2097152, 2097152, 4194304},
       0.375,
       3,
       0.5F},
      {"overlap: only what is past the earlier block",
       48000,
       {{0, 0, {0.25F, 0.25F, 0.25F}}, {1, 2, {0.5F, 0.5F, 0.5F}}},
       {2097152, 2097152, 2097152, 4194304, 4194304},
       0.6875,
       5,
       0.5F},
      {"wholly covered",
       48000,
       {{0, 0, {0.25F, 0.25F, 0.25F, 0.25F}}, {1, 1, {1.0F, 1.0F}}},
       {2097152, 2097152, 2097152, 2097152},
       0.25,
       4,
       0.25F},
      {"past two hours",
       8000,
       {{0, 0, {0.5F, 0.5F}}, {1, two_hours_at_8k - 1, {1.0F, 1.0F}}},
       {4194304, 4194304},
       0.5,
       2,
       0.5F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    head_at(c.rate);
    for (const Block& block : c.blocks)
      journal_test::write_block(folder, block.seq, block.at, block.samples);
    auto loaded = load_capture(journal, kCapture);
    ASSERT_TRUE(loaded) << error_text(loaded.error());
    EXPECT_EQ(loaded->length, c.pcm.size());
    // A covered block is never read: its file may be gone by now.
    if (std::string(c.name) == "wholly covered") fs::remove(folder / "0000001.blk");
    MemorySink sink;
    auto joined = assemble_capture_wav(*loaded, sink);
    ASSERT_TRUE(joined) << error_text(joined.error());
    EXPECT_EQ(sink.wav().substr(0, 44),
              wav24_header(c.rate, static_cast<std::uint32_t>(c.pcm.size())));
    // Samples take three bytes each, so an odd number of them leaves an odd length and needs a pad
    // byte: 5 samples make 15 bytes and one pad.
    EXPECT_EQ(sink.wav().size(), wav24_file_bytes(c.pcm.size()));
    EXPECT_EQ(pcm24(sink.wav()), c.pcm);
    EXPECT_DOUBLE_EQ(joined->sum_squares, c.sum_squares);
    EXPECT_EQ(joined->count, c.count);
    EXPECT_EQ(joined->peak, c.peak);
    // Counts the silence in the gaps too, unlike `count`.
    EXPECT_EQ(joined->samples, c.pcm.size());
  }
}

TEST_F(Reading, DropsBlocksPastTwoHours) {
  head_at(48000);
  const std::uint64_t two_hours = 345'600'000;
  // Two samples from one before the limit end one past it, so the block is dropped, and with no
  // other block the capture counts as empty.
  journal_test::write_block(folder, 1, two_hours - 1, {0.5F, 0.5F});
  EXPECT_EQ(load_capture(journal, kCapture).error(), error_new(ErrorCode::JournalEmpty));
  // Ends exactly on the limit, so it stays.
  journal_test::write_block(folder, 2, two_hours - 1, {0.5F});
  // Adding the length to this position wraps round to 0 in 64 bits. A plain test of the sum
  // against the limit would let the block in.
  journal_test::write_block(folder, 3, std::numeric_limits<std::uint64_t>::max(), {0.5F});
  auto loaded = load_capture(journal, kCapture);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->blocks.size(), 1U);
  EXPECT_EQ(loaded->blocks[0].seq, 2U);
  EXPECT_EQ(loaded->length, two_hours);
}

TEST(CaptureWav, TheHeaderOfOneSample) {
  const std::string header = wav24_header(48000, 1);
  ASSERT_EQ(header.size(), 44U);
  EXPECT_EQ(header.substr(0, 4), "RIFF");
  // 36 bytes of header after this field, 3 of data and 1 of padding make 40. The data size further
  // down stays 3, without the pad.
  EXPECT_EQ(u32_at(header, 4), 40U);  // the pad byte counted
  EXPECT_EQ(header.substr(8, 8), "WAVEfmt ");
  // Little-endian fields: a format chunk of 16 bytes, PCM, one channel, 48000 samples a second,
  // 144000 bytes a second (48000 × 3), 3 bytes a frame and 24 bits. The length is given because
  // the text is full of NULs.
  EXPECT_EQ(header.substr(16, 20),
            std::string("\x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\x80\x32\x02\0\x03\0\x18\0", 20));
  EXPECT_EQ(header.substr(36, 4), "data");
  EXPECT_EQ(u32_at(header, 40), 3U);
}

TEST_F(Reading, ABlockThatShrankAfterTheScanKeepsTheHeaderTrue) {
  head_at(48000);
  journal_test::write_block(folder, 0, 0, {0.5F, 0.5F, 0.5F, 0.5F});
  journal_test::write_block(folder, 1, 6, {0.25F, 0.25F, 0.25F});
  auto loaded = load_capture(journal, kCapture);
  ASSERT_TRUE(loaded);
  // The second block starts at 6 and holds 3 samples, so the scan expects 9.
  ASSERT_EQ(loaded->length, 9U);
  // Both blocks are replaced by shorter ones before the join: the first keeps its place,
  // the second ends sooner, so the WAV is shorter than the scan said.
  journal_test::write_block(folder, 0, 0, {0.5F, 0.5F});
  journal_test::write_block(folder, 1, 6, {0.25F});
  MemorySink sink;
  auto joined = assemble_capture_wav(*loaded, sink);
  ASSERT_TRUE(joined);
  // Two samples, four of silence up to position 6, then one: 7. The header is checked against this
  // number and not against the 9 of the scan.
  EXPECT_EQ(joined->samples, 7U);
  EXPECT_EQ(sink.wav().substr(0, 44), wav24_header(48000, 7));
  EXPECT_EQ(pcm24(sink.wav()), (std::vector<std::int32_t>{4194304, 4194304, 0, 0, 0, 0, 2097152}));

  // A block file cut below its position holds no sample; a missing one cannot be read.
  ASSERT_EQ(::truncate((folder / "0000000.blk").c_str(), 3), 0);
  MemorySink cut;
  joined = assemble_capture_wav(*loaded, cut);
  ASSERT_TRUE(joined);
  // The first block now gives nothing, so positions 0 to 5 are silence and the second block's
  // sample keeps its place at 6.
  EXPECT_EQ(pcm24(cut.wav()), (std::vector<std::int32_t>{0, 0, 0, 0, 0, 0, 2097152}));
  fs::remove(folder / "0000001.blk");
  MemorySink gone;
  // This block is not covered by an earlier one, so its samples are needed and the missing file
  // fails the join.
  EXPECT_EQ(assemble_capture_wav(*loaded, gone).error().code, ErrorCode::JournalIo);
}

}  // namespace
}  // namespace dubdesk
