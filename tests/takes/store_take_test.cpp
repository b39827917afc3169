// Uploads through save_take as the shell delivers them: raw WAV bodies with "x-" headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/command/raw_body.hpp"
#include "core/files.hpp"
#include "core/digest.hpp"
#include "support/invoke_harness.hpp"
#include "takes/put_take.hpp"
#include "takes/store_take.hpp"
#include "takes/text_key.hpp"
#include "take_store_fixture.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using takes_test::kCapture;
using takes_test::kOtherCapture;
using takes_test::refused;
using takes_test::Project;
using takes_test::take_wav;

struct Uploads : Project {
  Uploads() { harness.state().manage(studio); }

  // Builds the call without sending it, so each thread of the parallel test can make its own.
  // Header values go in as given, with no percent-encoding.
  testing::ShellCall upload(std::string line, std::string capture, std::string meta,
                            const std::string& wav) const {
    testing::ShellCall call;
    call.name = "save_take";
    call.body = std::vector<std::uint8_t>(wav.begin(), wav.end());
    call.headers = {{"x-project", "film-1"},
                    {"x-line", std::move(line)},
                    {"x-capture", std::move(capture)},
                    {"x-meta", std::move(meta)}};
    return call;
  }

  Json save(std::string line, std::string capture, std::string meta, const std::string& wav) {
    return testing::reply_json(harness.invoke(upload(line, capture, meta, wav)));
  }

  Json session() const {
    // A session.json that does not exist comes back as null Json, which is how the refusal test
    // tells that no upload wrote one.
    return read_json_file(folder() / "session.json").value().value_or(Json());
  }

  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    // Looks for names with a leading dot, the form of a temporary upload, and does not enter
    // subfolders. The iterator throws if the takes folder is missing.
    for (const auto& entry : fs::directory_iterator(takes())) {
      if (entry.path().filename().string().starts_with(".")) {
        names.push_back(entry.path().filename().string());
      }
    }
    return names;
  }

  testing::InvokeHarness harness;
};

TEST(StoreTake, HeadersDecode) {
  struct Case {
    std::string value;
    std::string decoded;  // or the detail of the refusal
    bool ok;
  };
  // %2D is a hyphen, so L%2D1 becomes L-1. An escape cut short or with non-hex digits is a bad
  // escape, while %FF is well formed but its byte is not UTF-8. Raw non-ASCII bytes are reported
  // as if the header were absent; the same é sent as %C3%A9 is accepted.
  const std::vector<Case> cases = {
      {"L%2D1", "L-1", true},   {"L%2", "bad escape", false}, {"L%zz", "bad escape", false},
      {"%C3%A9", "é", true},    {"%FF", "bad utf-8", false},  {"", "", true},
      {"a\tb", "a\tb", true},   {"\xc3\xa9", "no header x-line", false},
  };
  for (const auto& c : cases) {
    Invocation call;
    call.headers = {{"x-line", c.value}};
    auto value = request_header(call, "x-line");
    if (c.ok) {
      EXPECT_EQ(value.value(), c.decoded) << c.value;
    } else {
      EXPECT_EQ(value.error(), error_invalid(c.decoded)) << c.value;
    }
  }
  EXPECT_EQ(request_header(Invocation{}, "x-meta").error(), error_invalid("no header x-meta"));
  EXPECT_EQ(require_wav_body(Invocation{}).error(), error_invalid("expected a WAV body"));
}

TEST(StoreTake, StoresANumberedTakeWithItsFigures) {
  Uploads up;
  const std::string wav = take_wav(4800);
  // The metadata sent here brings its own digest, qc and tone. The checks below expect the digest
  // of the uploaded bytes, a qc with v 3 and no tone at all.
  const Json saved = up.save("L1", kCapture,
                             R"({"rate":48000,"peak":-3.5,"digest":"0000000000000000000000000000000000000000",)"
                             R"("qc":{"v":1,"clipped":0,"clips":[],"plosives":[]},)"
                             R"("tone":{"v":1,"ref":"L2-t1.wav","gains":[]}})",
                             wav);
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  const Json& reply = saved["ok"];
  EXPECT_EQ(reply["file"], "L1-t1.wav");
  // 4800 frames at 48000 per second make 0.1 seconds.
  EXPECT_EQ(reply["seconds"], 0.1);
  const Json& meta = reply["meta"];
  EXPECT_EQ(meta["capture"], kCapture);
  EXPECT_EQ(meta["digest"], sha1_hex(wav));
  EXPECT_EQ(meta["qc"]["v"], 3);
  // The key is made from the line's id and text, so this literal has to match line L1 of the
  // project fixture.
  EXPECT_EQ(meta["textKey"], text_key(Json{{"id", "L1"}, {"text", "Hello there"}}, std::nullopt));
  EXPECT_EQ(meta["rev"], 3);
  EXPECT_FALSE(meta.contains("tone"));
  EXPECT_EQ(up.session()["takes"]["L1-t1.wav"], meta);
  EXPECT_EQ(read_existing_file(up.takes() / "L1-t1.wav").value(), wav);
  EXPECT_TRUE(up.leftovers().empty());
}

TEST(StoreTake, RefusalsComeInOrderAndLeaveNothing) {
  Uploads up;
  const std::string wav = take_wav(4800);
  const std::string big(kLargestTakeWav + 1, '\0');
  struct Case {
    std::string line;
    std::string capture;
    std::string meta;
    const std::string* wav;
    Json reply;
  };
  // The oversized body sent for L9 gets the missing-line reply, so the line is looked up before
  // the size is checked. Sent for L1 it is too big, although it is no WAV either, so size comes
  // before parsing. Column 16 in the last case is the closing quote of the second "rate" key.
  const std::vector<Case> cases = {
      {"L1", kCapture, R"({"rate":44100})", &wav,
       refused(ErrorCode::RequestInvalid, "the rate in the metadata differs from the WAV")},
      {"L9", kCapture, "{}", &big, refused(ErrorCode::TakeLineMissing)},
      {"L1", kCapture, "{}", &big, refused(ErrorCode::TakeTooBig)},
      {"L 1", kCapture, "{}", &wav, refused(ErrorCode::RequestInvalid, "bad line id")},
      {"L1", "0F3C2A9E-1111-4222-8333-444455556666", "{}", &wav,
       refused(ErrorCode::RequestInvalid, "x-capture: not a UUID")},
      {"L1", kCapture, R"({"rating":6,"note":"x"})", &wav,
       refused(ErrorCode::RequestInvalid, "rating: 6 outside 0..5")},
      {"L1", kCapture, R"({"rate":1,"rate":2})", &wav,
       refused(ErrorCode::RequestInvalid,
               "x-meta: duplicate field `rate` at line 1 column 16")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(up.save(c.line, c.capture, c.meta, *c.wav), c.reply) << c.meta << " " << c.line;
  }
  EXPECT_EQ(up.session(), Json());
  // Refused uploads need not have made the takes folder, and leftovers() throws without it.
  fs::create_directories(up.takes());
  EXPECT_TRUE(up.leftovers().empty());
}

TEST(StoreTake, SameCaptureGivesTheSameTake) {
  Uploads up;
  const std::string wav = take_wav(4800);
  const Json first = up.save("L1", kCapture, "{}", wav);
  ASSERT_TRUE(first.contains("ok")) << first.dump();
  // The repeat answers with the first take unchanged: its rating of 2 is dropped, not merged.
  EXPECT_EQ(up.save("L1", kCapture, R"({"rating":2})", wav), first);
  EXPECT_EQ(up.session()["takes"].size(), 1U);
  // A capture belongs to one line and one recording, so the same id with another line or other
  // audio is a conflict.
  EXPECT_EQ(up.save("L2", kCapture, "{}", wav), refused(ErrorCode::TakeCaptureConflict));
  EXPECT_EQ(up.save("L1", kCapture, "{}", take_wav(9600)),
            refused(ErrorCode::TakeCaptureConflict));

  // A repeat brings back a file lost from both folders, under its old name.
  fs::remove(up.takes() / "L1-t1.wav");
  EXPECT_EQ(up.save("L1", kCapture, "{}", wav), first);
  EXPECT_EQ(read_existing_file(up.takes() / "L1-t1.wav").value(), wav);
  // A link left at that name is never replaced.
  fs::remove(up.takes() / "L1-t1.wav");
  // The link leads nowhere, so fs::exists would call this name free although an entry is there.
  fs::create_symlink(up.temp / "nowhere", up.takes() / "L1-t1.wav");
  const Json linked = up.save("L1", kCapture, "{}", wav);
  EXPECT_EQ(linked["err"]["code"], "take.notSaved") << linked.dump();
  EXPECT_TRUE(fs::is_symlink(up.takes() / "L1-t1.wav"));
  EXPECT_TRUE(up.leftovers().empty());
}

TEST(StoreTake, ParallelUploadsGetDistinctNumbers) {
  Uploads up;
  const std::string wav = take_wav(2400);
  constexpr int kUploads = 8;
  std::vector<std::string> captures;
  for (int i = 0; i < kUploads; ++i) {
    // One digit completes the last group of the UUID, so kUploads cannot go above 10.
    captures.push_back("0f3c2a9e-1111-4222-8333-44445555660" + std::to_string(i));
  }
  // Two of them send one capture twice at once: the second to get the lock finds the first.
  captures.push_back(captures[0]);
  // Sized before the threads start, so each one writes its own element and the vector never moves
  // under them.
  std::vector<Json> replies(captures.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < captures.size(); ++i) {
    threads.emplace_back([&, i] {
      replies[i] = testing::reply_json(up.harness.invoke(up.upload("L1", captures[i], "{}", wav)));
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> files;
  // The first eight replies have different captures and must give eight files, though their audio
  // is identical. The ninth repeats a capture and is compared with the first afterwards.
  for (std::size_t i = 0; i < kUploads; ++i) {
    ASSERT_TRUE(replies[i].contains("ok")) << replies[i].dump();
    files.insert(replies[i]["ok"]["file"].get<std::string>());
  }
  EXPECT_EQ(files.size(), std::size_t{kUploads});
  EXPECT_EQ(replies[kUploads]["ok"]["file"], replies[0]["ok"]["file"]);
  const Json table = up.session()["takes"];
  EXPECT_EQ(table.size(), std::size_t{kUploads});
  for (const std::string& file : files) {
    EXPECT_TRUE(table.contains(file)) << file;
    EXPECT_TRUE(fs::is_regular_file(up.takes() / file)) << file;
  }
  EXPECT_TRUE(up.leftovers().empty());
}

TEST(StoreTake, FullTakeTableRefusesTheUpload) {
  Uploads up;
  Json session = {{"lines", Json::object()}, {"takes", Json::object()}};
  // The entries all belong to L2, so L1-t1.wav is still a free name and the refusal comes from the
  // size of the table.
  for (std::size_t i = 1; i <= kMaxSessionTakes; ++i) {
    session["takes"]["L2-t" + std::to_string(i) + ".wav"] = Json::object();
  }
  ASSERT_TRUE(write_json_pretty(up.folder() / "session.json", session));
  EXPECT_EQ(up.save("L1", kCapture, "{}", take_wav()),
            refused(ErrorCode::TakeNotSaved, "too many takes"));
  EXPECT_EQ(up.session(), session);
  EXPECT_FALSE(fs::exists(up.takes() / "L1-t1.wav"));
  EXPECT_TRUE(up.leftovers().empty());
}

}  // namespace
}  // namespace dubdesk
