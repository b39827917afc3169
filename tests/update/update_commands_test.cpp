// The update commands against a loopback HTTPS feed: a release found, downloaded with
// progress and its signature checked, then installed into a dummy install that restarts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <future>
#include <mutex>
#include <thread>

#include "app/setup.hpp"
#include "core/process/child_process.hpp"
#include "release_files.hpp"
#include "release_key.hpp"
#include "support/invoke_harness.hpp"
#include "support/loopback_https.hpp"
#include "support/temp_folder.hpp"
#include "update/updates.hpp"

namespace dubdesk {
namespace {

using testing::LoopbackHttps;
using testing::ReleaseKey;
using testing::ScriptedAnswer;
using testing::SeenRequest;
using testing::read_text;
using testing::release_archive;
using testing::reply_json;

// Runs the program to its end: its exit code, or -1 when it did not start.
int run(const std::filesystem::path& program, std::vector<std::string> args) {
  ChildCommand command;
  command.program = program;
  command.args = std::move(args);
  auto child = Child::start(command);
  // A wait that yields no exit code gives -1 as well.
  return child ? child->wait().value_or(-1) : -1;
}

// The fixture joins a loopback server, an application set up on a temporary data folder, and a
// dummy install. A test sets server_url and, where needed, served, release_stream or
// release_hangs, and then invokes the commands by name. The server calls answer(), which turns
// those fields into the feed's document or the archive.
class UpdateFeed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::trust_test_authority(); }

  void SetUp() override {
    // The new release: the application's folder whose program, once started, leaves a mark.
    folder.write(folder / "release" / "dubdesk",
                 "#!/bin/sh\necho restarted > \"$(dirname \"$0\")/../restarted\"\n");
    // The packed program needs its execute bit: tar records the mode, and the restart below starts
    // the unpacked file.
    std::filesystem::permissions(folder / "release" / "dubdesk",
                                 std::filesystem::perms::owner_all);
    archive = release_archive(folder / "release", folder / "release.tar.gz");
    // The feed signs archive while the server sends served, so a test can damage the sent bytes
    // and keep the signature of the good ones.
    served = archive;
    folder.write(install / "dubdesk", "old");
    // The test's own key goes into the settings, so signatures made by key are the ones the
    // download accepts.
    folder.write(folder / "data" / "settings.json",
                 Json({{"updateFeed", server.base_url() + "/studio/stable/{{target}}-{{arch}}.json"},
                       {"updatePublicKey", key.public_key()}})
                     .dump());
    SetupOptions options;
    options.data_folder = folder / "data";
    options.executable = install / "dubdesk";
    options.search_path = "";
    options.service_base_url = "";
    ASSERT_TRUE(setup_app(harness.app(), options));
    // Notes the path and runs the program to its end, so the mark it leaves is on disk when this
    // callback returns.
    harness.state().manage(std::make_shared<AppRestart>(AppRestart{
        [this](const std::filesystem::path& executable) {
          restarted_with = executable;
          run(executable, {});
        }}));
  }

  // Picks the reply by path; an unknown path is a 404. The lock keeps concurrent requests apart,
  // but the test bodies do not take it: they change the fields between commands.
  ScriptedAnswer answer(const SeenRequest& request) {
    std::lock_guard lock(mutex);
    ScriptedAnswer out;
    if (request.target == "/studio/stable/linux-x86_64.json") {
      out.body = Json({{"version", "0.5.0"},
                       {"date", "2026-12-01T00:00:00Z"},
                       {"url", server_url + "/release.tar.gz"},
                       {"signature", key.sign(archive)},
                       {"notes_i18n", {{"en", "Faster"}, {"uk", "Швидше"}}}})
                     .dump();
    } else if (request.target == "/release.tar.gz") {
      out.body = served;
      // The function is copied into the answer, so replacing release_stream later does not change
      // a reply already given.
      out.stream = release_stream;
      out.hang = release_hangs;
    } else {
      out.status = 404;
    }
    return out;
  }

  std::mutex mutex;
  ReleaseKey key;
  std::string archive, served, server_url;
  // Gets the number of bytes sent so far and fills the next piece; false means that there is none.
  std::function<bool(std::uint64_t, std::string&)> release_stream;  // in place of `served`
  bool release_hangs = false;
  // Members are destroyed in reverse order, so the lock, the key and the fields that answer()
  // reads must stay above the server to outlive it.
  LoopbackHttps server{[this](const SeenRequest& request) { return answer(request); }};
  testing::TempFolder folder;
  std::filesystem::path install = folder / "app";
  std::optional<std::filesystem::path> restarted_with;
  testing::InvokeHarness harness;
};

TEST_F(UpdateFeed, FindsDownloadsAndInstallsARelease) {
  // Needed before the check, because answer() builds the archive's address from it.
  server_url = server.base_url();
  EXPECT_EQ(reply_json(harness.invoke("update_state")),
            Json({{"ok", {{"feed", true}, {"found", nullptr}}}}));
  const Json found = reply_json(harness.invoke("update_check"));
  EXPECT_EQ(found, Json({{"ok",
                          {{"version", "0.5.0"},
                           {"notes", {{"uk", "Швидше"}, {"en", "Faster"}}},
                           {"date", 1796083200000},
                           {"ready", false}}}}));
  // Finding a release is not enough to install it; it must have been downloaded first.
  EXPECT_EQ(reply_json(harness.invoke("update_install"))["err"]["params"]["detail"],
            "no update is downloaded");

  const Json downloaded = reply_json(harness.invoke("update_download"));
  EXPECT_EQ(downloaded["ok"]["ready"], true) << downloaded.dump();
  std::vector<double> fractions;
  // Progress comes as "update" events whose payload is a fraction. It may repeat a value but not
  // fall, and it ends at 1.
  for (const auto& event : harness.emitter.events()) {
    if (event.name == "update") fractions.push_back(event.payload.get<double>());
  }
  ASSERT_FALSE(fractions.empty());
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
  // Asked again, the download is held: no new request and no event.
  const auto requests = server.seen().size();
  harness.emitter.clear();
  EXPECT_EQ(reply_json(harness.invoke("update_download"))["ok"]["ready"], true);
  // A check that finds the same release again keeps the held download, so ready stays true.
  EXPECT_EQ(reply_json(harness.invoke("update_check"))["ok"]["ready"], true);
  EXPECT_EQ(server.seen().size(), requests + 1);  // the check only
  EXPECT_TRUE(harness.emitter.events().empty());

  // The downloaded archive is the one entry here, and installing removes it.
  EXPECT_EQ(testing::folder_names(folder / "data" / "updates").size(), 1U);
  EXPECT_EQ(reply_json(harness.invoke("update_install")), Json({{"ok", nullptr}}));
  EXPECT_TRUE(testing::folder_names(folder / "data" / "updates").empty());
  EXPECT_EQ(restarted_with, install / "dubdesk");
  EXPECT_NE(read_text(install / "dubdesk"), "old");
  // The script writes this mark beside the install folder, so it proves that the new program ran
  // and was not merely copied.
  EXPECT_EQ(read_text(folder / "restarted"), "restarted\n");
}

TEST_F(UpdateFeed, RefusesAFlippedByte) {
  server_url = server.base_url();
  // Flipping one bit keeps the length, so the download itself completes and the signature check is
  // what refuses it.
  served[served.size() / 2] ^= 0x01;
  harness.invoke("update_check");
  const Json refused = reply_json(harness.invoke("update_download"));
  EXPECT_EQ(refused["err"]["code"], "update.download");
  EXPECT_EQ(refused["err"]["params"]["detail"], "the file does not match its signature");
  // The release stays found after the refusal, only not ready.
  EXPECT_EQ(reply_json(harness.invoke("update_state"))["ok"]["found"]["ready"], false);
  EXPECT_EQ(read_text(install / "dubdesk"), "old");
}

// The resident memory of this process.
std::uint64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0, resident = 0;
  // The first two fields are the total and the resident size, both counted in pages, hence the
  // factor below. If the file cannot be read, the result is 0.
  statm >> pages >> resident;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

TEST_F(UpdateFeed, AnEndlessDownloadEndsAtItsLimitInBoundedMemory) {
  constexpr std::uint64_t kMiB = 1 << 20;
  server_url = server.base_url();
  // Lowered so that the test gets past it quickly; the stream below has no end of its own.
  harness.state().get<Updates>()->limits.largest = 256 * kMiB;
  const std::uint64_t start = resident_bytes();
  // Shared with the server's thread, which may call the stream once more after the test.
  struct Seen {
    std::atomic<std::uint64_t> highest{0}, sent_in_all{0};
  };
  const auto seen = std::make_shared<Seen>();
  // Starting from start keeps highest from ever being below it, so the unsigned subtraction at the
  // end cannot wrap.
  seen->highest = start;
  // Measured on the server's side after every MiB it sends, while the client takes them.
  release_stream = [seen](std::uint64_t sent, std::string& piece) {
    // Pieces are 64 KiB, so every sixteenth call lands on a whole MiB. Client and server share
    // this process, so the figure includes what the client holds.
    if (sent % kMiB == 0) seen->highest = std::max(seen->highest.load(), resident_bytes());
    piece.assign(64 * 1024, 'x');
    seen->sent_in_all = sent + piece.size();
    return true;
  };
  harness.invoke("update_check");
  const Json refused = reply_json(harness.invoke("update_download"));
  EXPECT_EQ(refused["err"]["code"], "update.download") << refused.dump();
  EXPECT_EQ(refused["err"]["params"]["detail"], "the answer is longer than 268435456 bytes");
  // At least the limit was really sent, so the refusal came from counting bytes and not before the
  // transfer.
  EXPECT_GE(seen->sent_in_all.load(), 256 * kMiB);
  // The allowed growth is a quarter of what was sent: a download gathered in memory would exceed
  // it.
  EXPECT_LT(seen->highest.load() - start, 64 * kMiB);
  EXPECT_TRUE(testing::folder_names(folder / "data" / "updates").empty());
  EXPECT_EQ(reply_json(harness.invoke("update_state"))["ok"]["found"]["ready"], false);
}

TEST_F(UpdateFeed, AStalledOrTricklingDownloadIsGivenUp) {
  server_url = server.base_url();
  // One second keeps the test short, and it is the figure in the expected message.
  harness.state().get<Updates>()->limits.slow_for = std::chrono::seconds(1);
  constexpr std::uint64_t kTrickle = 100000;  // bytes: 2000 s at the trickle's pace
  const struct {
    const char* name;
    bool hangs;
    std::function<bool(std::uint64_t, std::string&)> stream;
  } cases[] = {
      {"stalled", true,
       [](std::uint64_t sent, std::string& piece) {
         // One piece of 4096 bytes goes out and then nothing more, while hangs is set.
         piece.assign(4096, 'x');
         return sent == 0;
       }},
      {"a byte every 20 ms", false,
       [](std::uint64_t sent, std::string& piece) {
         // At most 50 bytes a second: data keeps coming, so only a rule about the rate, not one
         // about silence, can end this case.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         piece = "x";
         return sent < kTrickle;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Shared with the server's thread, which may call the stream once more after the case.
    const auto sent_in_all = std::make_shared<std::atomic<std::uint64_t>>(0);
    release_hangs = c.hangs;
    // The case's function is copied into the wrapper, because a late call must not reach into
    // cases after the test has returned.
    release_stream = [sent_in_all, stream = c.stream](std::uint64_t sent, std::string& piece) {
      const bool more = stream(sent, piece);
      if (more) *sent_in_all = sent + piece.size();
      return more;
    };
    harness.invoke("update_check");
    const Json refused = reply_json(harness.invoke("update_download"));
    EXPECT_EQ(refused["err"]["code"], "update.download") << refused.dump();
    EXPECT_EQ(refused["err"]["params"]["detail"],
              "the download stalled: fewer than 1024 bytes a second came for 1 seconds");
    // The trickle had bytes left to send, so the client gave up and the stream did not simply run
    // out.
    EXPECT_LT(sent_in_all->load(), kTrickle);
    EXPECT_TRUE(testing::folder_names(folder / "data" / "updates").empty());
  }
}

TEST_F(UpdateFeed, ASecondDownloadIsRefusedWhileOneRuns) {
  server_url = server.base_url();
  // The first download hangs on purpose; this limit ends it, so that the join below returns.
  harness.state().get<Updates>()->limits.slow_for = std::chrono::seconds(1);
  const auto begun = std::make_shared<std::promise<void>>();
  release_hangs = true;
  release_stream = [begun](std::uint64_t sent, std::string& piece) {
    // A promise can be set only once, so later calls must leave before set_value. A new request
    // would start at 0 again and throw, which is why the stream is removed before the last
    // download.
    if (sent > 0) return false;
    begun->set_value();
    piece = "x";
    return true;
  };
  harness.invoke("update_check");
  Json first;
  std::thread running([&] { first = reply_json(harness.invoke("update_download")); });
  // Waits until the server is asked for the first piece, so the first download is surely under way
  // when the second is tried.
  begun->get_future().wait();
  EXPECT_EQ(reply_json(harness.invoke("update_download")),
            Json({{"err", serialize_app_error(error_new(ErrorCode::UpdateDownload)
                                                  .with_detail("another download is running"))}}));
  // The thread writes first, so it may be read only after the join.
  running.join();
  EXPECT_EQ(first["err"]["code"], "update.download") << first.dump();
  // The turn ends with the download: the next one runs, and holds the release.
  release_stream = nullptr;
  release_hangs = false;
  EXPECT_EQ(reply_json(harness.invoke("update_download"))["ok"]["ready"], true);
}

TEST_F(UpdateFeed, AFeedWithoutAReleaseForThisBuildFindsNothing) {
  // The server answers this path with 404, which counts as no release and not as an error.
  folder.write(folder / "data" / "settings.json",
               Json({{"updateFeed", server.base_url() + "/other.json"}}).dump());
  EXPECT_EQ(reply_json(harness.invoke("update_check")), Json({{"ok", nullptr}}));
  // The settings are read anew at each check, so rewriting the file is enough. An address of
  // blanks only counts as no feed.
  folder.write(folder / "data" / "settings.json", R"({"updateFeed": "  "})");
  EXPECT_EQ(reply_json(harness.invoke("update_check"))["err"]["code"], "update.noFeed");
}

}  // namespace
}  // namespace dubdesk
