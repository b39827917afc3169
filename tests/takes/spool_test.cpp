// Captures parked in the spool, listed, stored into their project, exported and dropped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/recovery_check.hpp"
#include "core/files.hpp"
#include "core/json/writer.hpp"
#include "journal/journal.hpp"
#include "support/invoke_harness.hpp"
#include "take_store_fixture.hpp"
#include "takes/spool.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using takes_test::kCapture;
using takes_test::kOtherCapture;
using takes_test::refused;
using takes_test::take_wav;

// A project with a spool in its temporary folder, both registered with the harness, so the tests
// go through the named commands as the shell would and then look at the files on disk.
struct Spooling : takes_test::Project {
  Spooling() : spool(std::make_shared<Spool>(temp / "data" / "recovery" / "spool")) {
    harness.state().manage(studio);
    harness.state().manage(spool);
  }

  // The WAV travels as the request body and everything else in headers. The defaults form a valid
  // request, so a test changes only the part it is about.
  Json park(std::string capture, std::string error = R"({"code":"io"})",
            std::string title = "Film", std::string line = "L1",
            const std::string& wav = take_wav(4800)) {
    testing::ShellCall call;
    call.name = "spool_take";
    call.body = std::vector<std::uint8_t>(wav.begin(), wav.end());
    call.headers = {{"x-meta", R"({"rate":48000})"}, {"x-project", "film-1"},
                    {"x-title", std::move(title)},   {"x-line", std::move(line)},
                    {"x-capture", std::move(capture)}, {"x-error", std::move(error)}};
    return testing::reply_json(harness.invoke(std::move(call)));
  }

  Json call(std::string name, Json args = Json::object()) {
    return testing::reply_json(harness.invoke(std::move(name), std::move(args)));
  }

  // A spooled capture is a pair of files named by its id: the .json record and the .wav.
  fs::path entry(std::string_view capture, std::string_view extension) const {
    return spool->folder / (std::string(capture) + std::string(extension));
  }

  // Declared before the harness, so it is built first and this pointer is released after the
  // harness is gone.
  std::shared_ptr<Spool> spool;
  testing::InvokeHarness harness;
};

TEST(Spool, ParksListsStoresAndDrops) {
  Spooling s;
  EXPECT_EQ(s.call("list_spool"), Json({{"ok", Json::array()}}));
  const Json parked = s.park(kCapture);
  ASSERT_TRUE(parked.contains("ok")) << parked.dump();
  // The fault and the meta arrive as header text but come back as parsed objects, and the length
  // is worked out from the audio: 4800 samples at 48000 Hz are 0.1 seconds.
  EXPECT_EQ(parked["ok"].dump(),
            R"({"project":"film-1","title":"Film","line":"L1","capture":")" +
                std::string(kCapture) + R"(","secs":0.1,"error":{"code":"io"},"meta":{"rate":48000}})");
  EXPECT_EQ(read_existing_file(s.entry(kCapture, ".json")).value(),
            json_text(parked["ok"], JsonLayout::Pretty).value() + "\n");
  EXPECT_EQ(s.call("list_spool"), Json({{"ok", Json::array({parked["ok"]})}}));
  // A parked capture counts as something to recover; the same check passes below once the capture
  // has been stored.
  EXPECT_EQ(ensure_nothing_to_recover(*s.studio, Journal(s.temp / "journal"), *s.spool).error(),
            error_new(ErrorCode::LibraryRecoveryPending));

  const Json saved = s.call("save_spooled", {{"capture", kCapture}});
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  EXPECT_EQ(saved["ok"]["file"], "L1-t1.wav");
  EXPECT_EQ(saved["ok"]["meta"]["capture"], kCapture);
  // Storing empties the spool: both files of the entry must be gone, not just the record.
  EXPECT_FALSE(fs::exists(s.entry(kCapture, ".json")));
  EXPECT_FALSE(fs::exists(s.entry(kCapture, ".wav")));
  EXPECT_EQ(s.call("list_spool"), Json({{"ok", Json::array()}}));
  EXPECT_TRUE(ensure_nothing_to_recover(*s.studio, Journal(s.temp / "journal"), *s.spool));

  // Dropping a capture that is not in the spool succeeds, while an id in upper case is refused as
  // malformed.
  EXPECT_EQ(s.call("drop_spool", {{"capture", kOtherCapture}}), Json({{"ok", nullptr}}));
  EXPECT_EQ(s.call("drop_spool", {{"capture", "0F3C2A9E-1111-4222-8333-444455556666"}}),
            refused(ErrorCode::RequestInvalid, "bad capture id"));
  ASSERT_TRUE(s.park(kCapture).contains("ok"));
  EXPECT_EQ(s.call("drop_spool", {{"capture", kCapture}}), Json({{"ok", nullptr}}));
  EXPECT_FALSE(fs::exists(s.entry(kCapture, ".wav")));
}

TEST(Spool, ChecksTheRequest) {
  Spooling s;
  const std::string fault_of = R"({"code":"io","params":{"detail":")";
  // Builds a valid fault of exactly `bytes` bytes: 33 for the opening, 3 for the closing, and the
  // rest x. For 2000 that makes 1964 of them. `bytes` must be at least 36, or the subtraction
  // wraps.
  const auto fault = [&](std::size_t bytes) {
    return fault_of + std::string(bytes - fault_of.size() - 3, 'x') + "\"}}";
  };
  ASSERT_EQ(fault(2000).size(), 2000U);
  EXPECT_TRUE(s.park(kCapture, fault(2000)).contains("ok"));
  const Json too_big = refused(ErrorCode::RequestInvalid, "x-error: a fault of up to 2000 bytes");
  // One byte over the limit, an object without a code, null and a code that is not a string all
  // get the same answer. Text that is not JSON gets the parser's message instead, as the next case
  // shows.
  for (const std::string& error : {fault(2001), std::string("{}"), std::string("null"),
                                   std::string(R"({"code":5})")}) {
    EXPECT_EQ(s.park(kOtherCapture, error), too_big) << error;
  }
  EXPECT_EQ(s.park(kOtherCapture, "{x"), refused(ErrorCode::RequestInvalid,
                                                 "x-error: key must be a string at line 1 column 2"));
  EXPECT_EQ(s.park(kOtherCapture, R"({"code":"io"})", "Film", "L 1"),
            refused(ErrorCode::RequestInvalid, "bad project or line"));
  EXPECT_EQ(s.park("0F3C2A9E-1111-4222-8333-444455556666"),
            refused(ErrorCode::RequestInvalid, "bad capture id"));
  // None of the refused requests above may leave audio behind.
  EXPECT_FALSE(fs::exists(s.entry(kOtherCapture, ".wav")));

  std::string title;
  for (int i = 0; i < 201; ++i) title += "%C3%A9";
  const Json cut = s.park(kOtherCapture, R"({"code":"io"})", title, "L1",
                          encode_wav24(std::vector<float>(4, 0.1F), 8000));
  ASSERT_TRUE(cut.contains("ok")) << cut.dump();
  // The title is 201 two-byte letters, 402 bytes once decoded. The 400 that remain are 200 whole
  // letters, so the cut does not split one.
  EXPECT_EQ(cut["ok"]["title"].get<std::string>().size(), 400U);
  // Four samples at 8000 Hz last 0.0005 seconds, which is reported as 0.001.
  EXPECT_EQ(cut["ok"]["secs"], 0.001);
}

TEST(Spool, IncompleteOrDamagedEntriesAreNotListed) {
  Spooling s;
  ASSERT_TRUE(s.park(kCapture).contains("ok"));
  // The record ends in a brace and a newline. Cutting those two characters and adding another key
  // leaves valid JSON with one key too many, so the entry is rejected for its content and not for
  // its syntax.
  const std::string record = read_existing_file(s.entry(kCapture, ".json")).value();
  // Damaged records: an extra key, a record naming another capture, an upper-case name.
  s.temp.write(s.entry(kOtherCapture, ".json"), record.substr(0, record.size() - 2) + ",\"x\":1}\n");
  // The audio is present for this entry and the next, so only the record can be the reason they
  // are not listed.
  s.temp.write(s.entry(kOtherCapture, ".wav"), take_wav());
  const std::string third = "0f3c2a9e-2222-4222-8333-444455556666";
  s.temp.write(s.entry(third, ".json"), record);
  s.temp.write(s.entry(third, ".wav"), take_wav());
  s.temp.write(s.spool->folder / "0F3C2A9E-1111-4222-8333-444455556666.json", record);
  const Json listed = s.call("list_spool");
  ASSERT_EQ(listed["ok"].size(), 1U) << listed.dump();
  EXPECT_EQ(listed["ok"][0]["capture"], kCapture);

  // The two damaged records fail differently: an unexpected key makes the file corrupt, while a
  // record that names another capture counts as no entry at all.
  EXPECT_EQ(s.call("save_spooled", {{"capture", kOtherCapture}})["err"]["code"], "file.corrupt");
  EXPECT_EQ(s.call("save_spooled", {{"capture", third}}), refused(ErrorCode::SpoolMissing));
  // With only the audio gone, saving reports its own error and leaves the record in place, though
  // the entry is no longer listed.
  fs::remove(s.entry(kCapture, ".wav"));
  EXPECT_EQ(s.call("save_spooled", {{"capture", kCapture}}), refused(ErrorCode::SpoolWavMissing));
  EXPECT_TRUE(fs::exists(s.entry(kCapture, ".json")));
  EXPECT_EQ(s.call("list_spool"), Json({{"ok", Json::array()}}));
}

TEST(Spool, RefusedStoreKeepsTheEntry) {
  Spooling s;
  // Parking accepts a line that the project does not have. Only saving checks it, and the refusal
  // must leave the capture in the spool.
  ASSERT_TRUE(s.park(kCapture, R"({"code":"io"})", "Film", "L7").contains("ok"));
  EXPECT_EQ(s.call("save_spooled", {{"capture", kCapture}}), refused(ErrorCode::TakeLineMissing));
  EXPECT_EQ(s.call("list_spool")["ok"].size(), 1U);
}

TEST(Spool, ExportCopiesTheWavAndNeverDestroysIt) {
  Spooling s;
  const std::string wav = take_wav(4800);
  const std::string capture = "0f3c2a9e-3333-4222-8333-444455556666";
  ASSERT_TRUE(s.park(capture, R"({"code":"io"})", "Film", "L12").contains("ok"));
  const Json args = {{"capture", capture}, {"title", "Save the take"}};
  s.harness.dialogs.cancel();
  // Cancelling the dialog is a normal result with a null path, not an error.
  EXPECT_EQ(s.call("export_spooled", args), Json({{"ok", nullptr}}));
  // The suggested name joins the project, the line and the first eight characters of the capture
  // id.
  EXPECT_EQ(s.harness.dialogs.requests().back().suggested_name, "film-1-L12-0f3c2a9e.wav");

  const fs::path chosen = s.temp / "out" / "take.wav";
  // A file already stands at the chosen path, so this export also shows that old content is
  // replaced.
  s.temp.write(chosen, "older");
  s.harness.dialogs.answer(chosen);
  EXPECT_EQ(s.call("export_spooled", args), Json({{"ok", chosen.string()}}));
  EXPECT_EQ(read_existing_file(chosen).value(), wav);

  // Onto the spooled file itself: the capture stays whole.
  s.harness.dialogs.answer(s.entry(capture, ".wav"));
  EXPECT_EQ(s.call("export_spooled", args), Json({{"ok", s.entry(capture, ".wav").string()}}));
  EXPECT_EQ(read_existing_file(s.entry(capture, ".wav")).value(), wav);
  // Exporting copies without storing or dropping, so the entry is still listed after both exports.
  EXPECT_EQ(s.call("list_spool")["ok"].size(), 1U);

  EXPECT_EQ(s.call("export_spooled", {{"capture", capture}, {"title", "two\nlines"}}),
            refused(ErrorCode::RequestInvalid,
                    "a dialog title is one line of up to 120 characters"));
}

}  // namespace
}  // namespace dubdesk
