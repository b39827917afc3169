// Recovering a journaled capture as a take of its line.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "audio_file/wav24.hpp"
#include "core/digest.hpp"
#include "core/json/reader.hpp"
#include "journal/recording.hpp"
#include "journal_fixture.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using journal_test::kCapture;
using journal_test::kOk;
using journal_test::pcm24;
using journal_test::refused;

// Captures recorded by an earlier run of the program, recovered by this one.
struct Recovering : ::testing::Test, journal_test::Journaled {
  Journal earlier{journal->root_folder};

  void record(const Json& head,
              const std::vector<std::pair<std::uint64_t, std::vector<float>>>& blocks) {
    ASSERT_TRUE(journal_open(earlier, ArgDecoder<Head>::decode(head).value()));
    std::uint32_t seq = 0;
    for (const auto& [at, samples] : blocks) {
      const std::string bytes = journal_test::float_bytes(samples);
      ASSERT_TRUE(journal_append(earlier, BlockUpload{head["capture"], seq++, at, bytes}));
    }
  }
  Json recover(std::string_view capture = kCapture) {
    return call("journal_recover", {{"capture", capture}});
  }
  Json session() const {
    return json_parse(read_existing_file(folder_of_project() / "session.json").value()).value();
  }
  fs::path folder_of_project() const { return temp / "library" / "film-1"; }
};

TEST_F(Recovering, StoresTheJoinedCaptureAsATakeAndDiscardsTheJournal) {
  Json head = journal_test::head_of(kCapture);
  head["textKey"] = "00000000000000aa";
  head["rev"] = 1;
  head["variant"] = "full";
  // A gap of one sample, and a block that the block placed before it wholly covers.
  record(head, {{0, {0.5F, -0.5F, 0.25F}}, {5, {1.0F, 1.0F}}, {4, {0.0F, 0.75F, 0.75F}}});

  const Json recovered = recover();
  ASSERT_TRUE(recovered.contains("ok")) << recovered.dump();
  const Json& answer = recovered["ok"];
  std::vector<std::string> keys;
  for (const auto& [key, value] : answer.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"file", "seconds", "meta", "project"}));
  EXPECT_EQ(answer["file"], "L1-t1.wav");
  EXPECT_EQ(answer["project"], "film-1");
  EXPECT_EQ(answer["seconds"], 0.0);
  const Json& meta = answer["meta"];
  // 20·log10(0.75) = -2.499 dB; the RMS over the six block samples, not the gap:
  // 10·log10((0.25 + 0.25 + 0.0625 + 0 + 0.5625 + 0.5625) / 6) = -5.509 dB.
  EXPECT_EQ(meta["peak"], -2.5);
  EXPECT_EQ(meta["rms"], -5.51);
  EXPECT_EQ(meta["variant"], "full");
  EXPECT_EQ(meta["rate"], 48000);
  EXPECT_EQ(meta["clock"], "none");
  EXPECT_EQ(meta["textKey"], "00000000000000aa");
  EXPECT_EQ(meta["rev"], 1);
  EXPECT_EQ(meta["capture"], kCapture);
  EXPECT_EQ(session()["takes"]["L1-t1.wav"], meta);

  const std::string wav = read_existing_file(folder_of_project() / "takes" / "L1-t1.wav").value();
  EXPECT_EQ(pcm24(wav),
            (std::vector<std::int32_t>{4194304, -4194304, 2097152, 0, 0, 6291456, 6291456}));
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_EQ(call("journal_list"), Json({{"ok", Json::array()}}));
  EXPECT_EQ(recover(), refused(ErrorCode::JournalMissing));
}

TEST_F(Recovering, PlacesTheTakeWhereTheHeadPutTheCaptureOnTheFilm) {
  struct Case {
    const char* capture;
    Json position;  // members added to the head
    Json film_start;
    Json clock;
  };
  const std::vector<Case> cases = {
      {"0f3c2a9e-1111-4222-8333-000000000001", {{"filmStart", 12.5}, {"clock", "picture"}},
       12.5, "picture"},
      // before the film's start
      {"0f3c2a9e-1111-4222-8333-000000000002", {{"filmStart", -0.06}, {"clock", "leader"}},
       -0.06, "leader"},
      {"0f3c2a9e-1111-4222-8333-000000000003", {{"filmStart", 3.25}}, 3.25, "none"},
      // placed by the native output's clock
      {"0f3c2a9e-1111-4222-8333-000000000005", {{"filmStart", 7.125}, {"clock", "output"}},
       7.125, "output"},
      // A clock alone places nothing, as a head that predates the film position.
      {"0f3c2a9e-1111-4222-8333-000000000004", {{"clock", "picture"}}, nullptr, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position.dump());
    Json head = journal_test::head_of(c.capture);
    head.update(c.position);
    record(head, {{0, {0.5F, 0.25F}}});
    const Json recovered = recover(c.capture);
    ASSERT_TRUE(recovered.contains("ok")) << recovered.dump();
    const Json& meta = recovered["ok"]["meta"];
    EXPECT_EQ(meta.value("filmStart", Json(nullptr)), c.film_start);
    EXPECT_EQ(meta["clock"], c.clock);
    EXPECT_EQ(session()["takes"][recovered["ok"]["file"].get<std::string>()], meta);
  }
}

TEST_F(Recovering, GivesTheBytesOfTheSameSamplesUploaded) {
  // Full scale both ways, past it, half steps of the last bit, and an odd count (a pad byte).
  const std::vector<float> samples = {1.0F,  -1.0F, 1.5F, -2.0F, 0.5F, -0.5F,
                                      0x1p-24F, -0x1p-24F, -0x3p-24F};
  record(journal_test::head_of(kCapture), {{0, samples}});
  ASSERT_TRUE(recover().contains("ok"));

  testing::ShellCall upload;
  upload.name = "save_take";
  const std::string sent = encode_wav24(samples, 48000);
  upload.body = std::vector<std::uint8_t>(sent.begin(), sent.end());
  upload.headers = {{"x-project", "film-1"},
                    {"x-line", "L1"},
                    {"x-capture", journal_test::kOtherCapture},
                    {"x-meta", "{}"}};
  const Json saved = testing::reply_json(harness.invoke(std::move(upload)));
  ASSERT_EQ(saved["ok"]["file"], "L1-t2.wav") << saved.dump();

  const fs::path takes = folder_of_project() / "takes";
  EXPECT_EQ(read_existing_file(takes / "L1-t1.wav").value(),
            read_existing_file(takes / "L1-t2.wav").value());
}

// Levels are those of the samples as the take holds them: clamped to full scale, with a
// sample that is not a number stored as silence; a capture whose raw samples lie outside
// the levels a take may carry is stored all the same.
TEST_F(Recovering, MeasuresTheStoredSamplesWhateverTheRawOnesHold) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::vector<float> samples;
    std::optional<double> peak;
    std::optional<double> rms;
  } cases[] = {
      {{inf}, std::nullopt, std::nullopt},
      {{-inf, nan}, std::nullopt, std::nullopt},
      // +30 dBFS is stored at full scale: 10·log10(((1 - 2^-23)² + 0.25) / 2) = -2.04 dB.
      {{31.6F, -0.5F}, 0.0, -2.04},
      {{1e-30F, -1e-25F}, std::nullopt, std::nullopt},
      // 10·log10(0.0625 / 2) = -15.05 dB: the NaN counts as a silent sample.
      {{nan, 0.25F}, -12.04, -15.05},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(Json(c.samples).dump());
    const std::string capture = "0f3c2a9e-" + std::to_string(1000 + n++) + "-4222-8333-444455556666";
    record(journal_test::head_of(capture), {{0, c.samples}});
    const Json recovered = recover(capture);
    ASSERT_TRUE(recovered.contains("ok")) << recovered.dump();
    const Json& meta = recovered["ok"]["meta"];
    EXPECT_EQ(meta.contains("peak") ? std::optional<double>(meta["peak"]) : std::nullopt, c.peak);
    EXPECT_EQ(meta.contains("rms") ? std::optional<double>(meta["rms"]) : std::nullopt, c.rms);
    EXPECT_EQ(call("journal_list"), Json({{"ok", Json::array()}}));
    const fs::path take = folder_of_project() / "takes" / recovered["ok"]["file"].get<std::string>();
    std::vector<std::int32_t> stored;
    for (const float sample : c.samples) stored.push_back(wav24_sample(sample));
    EXPECT_EQ(pcm24(read_existing_file(take).value()), stored);
  }
}

TEST_F(Recovering, ATakeAlreadyStoredOnlyLosesItsJournal) {
  record(journal_test::head_of(kCapture), {{0, {0.5F, 0.5F}}});
  const Json first = recover();
  ASSERT_TRUE(first.contains("ok")) << first.dump();
  const Json stored_meta = first["ok"]["meta"];
  const Json again = Json{
      {"ok",
       {{"project", "film-1"}, {"file", "L1-t1.wav"}, {"seconds", 0.0}, {"meta", stored_meta}}}};

  // The journal was left behind (say the discard failed): recovery only removes it.
  record(journal_test::head_of(kCapture), {{0, {0.5F, 0.5F}}});
  EXPECT_EQ(recover(), again);
  EXPECT_FALSE(fs::exists(folder()));
  // So it does with the take in the trash, whatever the journal now holds.
  fs::create_directories(folder_of_project() / "takes" / "trash");
  fs::rename(folder_of_project() / "takes" / "L1-t1.wav",
             folder_of_project() / "takes" / "trash" / "L1-t1.wav");
  record(journal_test::head_of(kCapture), {{0, {0.25F}}});
  EXPECT_EQ(recover(), again);
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_EQ(session()["takes"].size(), 1U);
  EXPECT_FALSE(fs::exists(folder_of_project() / "takes" / "L1-t1.wav"));
}

// An entry of the capture whose file is in neither takes/ nor its trash (a store stopped
// between its two steps by an older build, or a file lost by hand): the journal holds the
// only audio left, and recovery gives it back under the entry's name.
TEST_F(Recovering, AnEntryWithoutItsFileGetsTheJournalsAudio) {
  testing::ShellCall upload;
  upload.name = "save_take";
  const std::string sent = encode_wav24(std::vector<float>{0.5F, 0.5F, 0.5F}, 48000);
  upload.body = std::vector<std::uint8_t>(sent.begin(), sent.end());
  upload.headers = {{"x-project", "film-1"},
                    {"x-line", "L1"},
                    {"x-capture", std::string(kCapture)},
                    {"x-meta", R"({"note":"kept"})"}};
  ASSERT_EQ(testing::reply_json(harness.invoke(std::move(upload)))["ok"]["file"], "L1-t1.wav");
  const fs::path take = folder_of_project() / "takes" / "L1-t1.wav";
  fs::remove(take);

  // The journal lacks the upload's last sample.
  record(journal_test::head_of(kCapture), {{0, {0.5F, 0.5F}}});
  const Json recovered = recover();
  ASSERT_TRUE(recovered.contains("ok")) << recovered.dump();
  EXPECT_EQ(recovered["ok"]["file"], "L1-t1.wav");
  const std::string wav = read_existing_file(take).value();
  EXPECT_EQ(pcm24(wav), (std::vector<std::int32_t>{4194304, 4194304}));
  const Json entry = session()["takes"]["L1-t1.wav"];
  EXPECT_EQ(session()["takes"].size(), 1U);
  EXPECT_EQ(entry["digest"], sha1_hex(wav));
  EXPECT_EQ(entry["note"], "kept");
  EXPECT_EQ(recovered["ok"]["meta"], entry);
  EXPECT_EQ(call("journal_list"), Json({{"ok", Json::array()}}));
}

TEST_F(Recovering, ACaptureBeingRecordedIsNotRecovered) {
  ASSERT_EQ(open(journal_test::head_of(kCapture)), kOk);
  ASSERT_EQ(append(kCapture, 0, 0, {0.5F}), kOk);
  const Json still =
      refused(ErrorCode::RequestInvalid, "journal: the capture is still being recorded");
  EXPECT_EQ(recover(), still);
  EXPECT_TRUE(fs::exists(folder() / "0000000.blk"));
  // Opened but not appended to yet: recording all the same.
  ASSERT_EQ(open(journal_test::head_of(journal_test::kOtherCapture)), kOk);
  EXPECT_EQ(recover(journal_test::kOtherCapture), still);
  EXPECT_EQ(call("journal_close", {{"capture", journal_test::kOtherCapture}}), kOk);
  EXPECT_EQ(recover(journal_test::kOtherCapture), refused(ErrorCode::JournalMissing));
  EXPECT_EQ(recover("0F3C2A9E-1111-4222-8333-444455556666"),
            refused(ErrorCode::RequestInvalid, "bad capture id"));
}

TEST_F(Recovering, RefusalsKeepTheJournal) {
  // Silence has no peak or RMS level; the head's missing text key and revision come from
  // the script.
  record(journal_test::head_of(kCapture), {{0, {0.0F, 0.0F}}});
  Json head = journal_test::head_of(journal_test::kOtherCapture);
  head["line"] = "L2";
  record(head, {{44739228, {0.5F}}});
  const std::string gone = "0f3c2a9e-2222-4222-8333-444455556666";
  Json missing = journal_test::head_of(gone);
  missing["project"] = "film-2";
  record(missing, {{0, {0.5F}}});

  EXPECT_EQ(recover(journal_test::kOtherCapture), refused(ErrorCode::JournalTakeTooLong));
  EXPECT_EQ(recover(gone), refused(ErrorCode::ProjectMissing));
  temp.write(folder_of_project() / "script.json", R"({"lines":[{"id":"L2","text":"Bye"}]})");
  EXPECT_EQ(recover(), refused(ErrorCode::TakeLineMissing));
  for (const std::string capture :
       {std::string(kCapture), std::string(journal_test::kOtherCapture), gone}) {
    EXPECT_TRUE(fs::exists(folder(capture) / "0000000.blk")) << capture;
  }

  temp.write(folder_of_project() / "script.json",
             R"({"lines":[{"id":"L1","text":"Hello  there"}],"revisions":[{"rev":3}]})");
  const Json silent = recover();
  ASSERT_TRUE(silent.contains("ok")) << silent.dump();
  const Json& meta = silent["ok"]["meta"];
  EXPECT_FALSE(meta.contains("peak"));
  EXPECT_FALSE(meta.contains("rms"));
  EXPECT_EQ(meta["rev"], 3);
  EXPECT_TRUE(meta["textKey"].is_string());
  EXPECT_EQ(silent["ok"]["seconds"], 0.0);
}

}  // namespace
}  // namespace dubdesk
