// A recording process killed at random points: every block it had acknowledged is in the
// take that recovery makes afterwards, sample for sample. And a process killed inside the
// store of a take, between its file and its entry: recovery still stores the capture. The
// processes are forked from the test, so that each costs a fork rather than the start of a
// program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/json/reader.hpp"
#include "disk_faults.hpp"
#include "journal/capture_wav.hpp"
#include "journal_fixture.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using journal_test::kCapture;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kBlock = 1200;  // 25 ms
constexpr int kRuns = 100;
constexpr int kAtOnce = 10;  // runs at once: their waits overlap

// The sample the recording makes at a position: spread over -1..1, unlike its neighbours.
float recorded_sample(std::uint64_t position) {
  const auto bits = static_cast<std::int32_t>((position * 2654435761U) & 0xFFFFFFU) - 0x800000;
  return static_cast<float>(bits) / 8388608.0F;
}

void write_line(int fd, const std::string& line) { (void)write_all_bytes(fd, line + "\n"); }

// The recording process, as the page records: it opens the journal through the command
// layer, then appends one block of kBlock samples per block duration and writes "seq N"
// for each block acknowledged, until it is killed (or a minute has passed).
[[noreturn]] void record_until_killed(const fs::path& journal_root, int acks) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  testing::InvokeHarness harness;
  harness.state().manage(std::make_shared<Journal>(journal_root));
  const Json opened = testing::reply_json(
      harness.invoke("journal_open", {{"meta", journal_test::head_of(kCapture, kRate)}}));
  if (opened != journal_test::kOk) {
    write_line(acks, "open " + opened.dump());
    ::_exit(1);
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<float> samples(kBlock);
  for (std::uint64_t seq = 0; seq < 60 * kRate / kBlock; ++seq) {
    for (std::uint64_t i = 0; i < kBlock; ++i) samples[i] = recorded_sample(seq * kBlock + i);
    const Json reply = journal_test::append_on(harness, kCapture, seq, seq * kBlock, samples);
    if (reply != journal_test::kOk) {
      write_line(acks, "append " + reply.dump());
      ::_exit(1);
    }
    write_line(acks, "seq " + std::to_string(seq));
    std::this_thread::sleep_until(
        start + std::chrono::microseconds((seq + 1) * kBlock * 1'000'000 / kRate));
  }
  ::_exit(0);
}

struct KilledRun {
  journal_test::Journaled place;  // the library and the journal of this run
  std::chrono::microseconds kill_after{0};
  pid_t pid = -1;
  int acks = -1;       // the read end of the recording's lines
  std::string output;  // what the recording wrote before it died
  std::string failure;
};

// Forks the recording process of the run.
void start_recording(KilledRun& run) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    run.failure = "no pipe";
    return;
  }
  run.pid = ::fork();
  if (run.pid == 0) {
    ::close(ends[0]);
    record_until_killed(run.place.journal->root_folder, ends[1]);
  }
  ::close(ends[1]);
  run.acks = ends[0];
  if (run.pid < 0) run.failure = "no fork";
}

// Waits for the first acknowledged block, lets the recording go on for the run's delay,
// kills it and reads what it wrote up to its death.
void kill_recording(KilledRun& run) {
  char buffer[4096];
  bool killed = false;
  for (;;) {
    const ssize_t got = ::read(run.acks, buffer, sizeof buffer);
    if (got <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(got));
    if (!killed && run.output.find("seq 0\n") != std::string::npos) {
      std::this_thread::sleep_for(run.kill_after);
      ::kill(run.pid, SIGKILL);
      killed = true;
    }
  }
  ::close(run.acks);
  int status = 0;
  while (::waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!killed) run.failure = "the recording ended before its first block: " + run.output;
}

// The acknowledged blocks, which must be 0, 1, 2, … in order; -1 when none.
std::int64_t last_acknowledged(const std::string& output, std::string& failure) {
  std::int64_t last = -1;
  std::size_t from = 0;
  for (std::size_t end; (end = output.find('\n', from)) != std::string::npos; from = end + 1) {
    if (output.substr(from, end - from) != "seq " + std::to_string(last + 1)) {
      failure = "unexpected output: " + output;
      return last;
    }
    ++last;
  }
  return last;
}

// After the kill: the journal lists the capture, and its recovered take holds every
// acknowledged block, and at most the one block whose answer the kill cut off, each
// sample as the recording made it. Gives what went wrong, or nothing.
std::string check_recovery(KilledRun& run) {
  std::string failure;
  const std::int64_t acknowledged = last_acknowledged(run.output, failure);
  if (!failure.empty()) return failure;
  if (acknowledged < 0) return "no block was acknowledged: " + run.output;
  const Json listed = run.place.call("journal_list");
  if (listed["ok"].size() != 1 || listed["ok"][0]["capture"] != kCapture) {
    return "listed " + listed.dump();
  }
  const Json recovered = run.place.call("journal_recover", {{"capture", kCapture}});
  if (!recovered.contains("ok") || recovered["ok"]["file"] != "L1-t1.wav") {
    return "recovered " + recovered.dump();
  }
  const auto pcm =
      journal_test::pcm24(read_existing_file(run.place.takes() / "L1-t1.wav").value_or(""));
  const auto acknowledged_samples = static_cast<std::size_t>(acknowledged + 1) * kBlock;
  if (pcm.size() < acknowledged_samples || pcm.size() > acknowledged_samples + kBlock ||
      pcm.size() % kBlock != 0) {
    return std::to_string(pcm.size()) + " samples after " + std::to_string(acknowledged + 1) +
           " acknowledged blocks";
  }
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    if (pcm[i] != wav24_sample(recorded_sample(i))) {
      return "sample " + std::to_string(i) + " differs";
    }
  }
  if (run.place.call("journal_list") != Json({{"ok", Json::array()}})) {
    return "the journal is still listed after recovery";
  }
  return {};
}

TEST(JournalCrash, EveryAcknowledgedBlockSurvivesAKill) {
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> delay_us(0, 300'000);
  for (int first = 0; first < kRuns; first += kAtOnce) {
    std::vector<std::unique_ptr<KilledRun>> runs;
    for (int i = first; i < first + kAtOnce && i < kRuns; ++i) {
      runs.push_back(std::make_unique<KilledRun>());
      runs.back()->kill_after = std::chrono::microseconds(delay_us(random));
    }
    // Every process of the round is forked before any thread of the round starts.
    for (auto& run : runs) start_recording(*run);
    std::vector<std::thread> threads;
    for (auto& run : runs) {
      threads.emplace_back([&run = *run] {
        if (!run.failure.empty()) return;
        kill_recording(run);
        if (run.failure.empty()) run.failure = check_recovery(run);
      });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& run : runs) {
      EXPECT_EQ(run->failure, "") << "killed " << run->kill_after.count() << " µs after block 0";
    }
  }
}

// The recording of `journaled` blocks, then the upload of the take (`uploaded` blocks, the
// journal's last ones perhaps still in flight) in a process that dies at the second of the
// store's two commits (the take file and session.json, in whichever order they come).
[[noreturn]] void store_until_killed(const journal_test::Journaled& place, int journaled,
                                     int uploaded) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  testing::InvokeHarness harness;
  harness.state().manage(place.studio);
  harness.state().manage(std::make_shared<Journal>(place.journal->root_folder));
  if (testing::reply_json(harness.invoke(
          "journal_open", {{"meta", journal_test::head_of(kCapture, kRate)}})) != journal_test::kOk) {
    ::_exit(1);
  }
  std::vector<float> samples(static_cast<std::size_t>(uploaded) * kBlock);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = recorded_sample(i);
  for (int seq = 0; seq < journaled; ++seq) {
    const std::vector<float> block(samples.begin() + seq * kBlock,
                                   samples.begin() + (seq + 1) * kBlock);
    if (journal_test::append_on(harness, kCapture, static_cast<std::uint64_t>(seq),
                                seq * kBlock, block) != journal_test::kOk) {
      ::_exit(1);
    }
  }
  int commits = 0;
  const journal_test::DiskFault stop(journal_test::DiskCall::Rename, [&commits](const fs::path& to) {
    const std::string name = to.filename().string();
    if ((name == "session.json" || name.starts_with("L1-t")) && ++commits == 2) ::raise(SIGKILL);
    return false;
  });
  testing::ShellCall upload;
  upload.name = "save_take";
  const std::string wav = encode_wav24(samples, kRate);
  upload.body = std::vector<std::uint8_t>(wav.begin(), wav.end());
  upload.headers = {
      {"x-project", "film-1"}, {"x-line", "L1"}, {"x-capture", kCapture}, {"x-meta", "{}"}};
  (void)harness.invoke(std::move(upload));
  ::_exit(0);  // the store got past its second commit
}

TEST(JournalCrash, AStoreKilledBetweenFileAndEntryLeavesTheCaptureRecoverable) {
  const struct {
    int journaled;
    int uploaded;
  } cases[] = {{3, 4}, {4, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.journaled) + " of " + std::to_string(c.uploaded) +
                 " blocks journaled");
    journal_test::Journaled place;
    const pid_t pid = ::fork();
    if (pid == 0) store_until_killed(place, c.journaled, c.uploaded);
    ASSERT_GT(pid, 0);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    const Json listed = place.call("journal_list");
    ASSERT_EQ(listed["ok"].size(), 1U) << listed.dump();
    const Json recovered = place.call("journal_recover", {{"capture", kCapture}});
    ASSERT_TRUE(recovered.contains("ok")) << recovered.dump();
    const std::string file = recovered["ok"]["file"];
    const auto pcm = journal_test::pcm24(read_existing_file(place.takes() / file).value_or(""));
    ASSERT_EQ(pcm.size(), static_cast<std::size_t>(c.journaled) * kBlock);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
      ASSERT_EQ(pcm[i], wav24_sample(recorded_sample(i))) << "sample " << i;
    }
    const Json session =
        json_parse(read_existing_file(place.takes().parent_path() / "session.json").value()).value();
    int listing = 0;
    for (const auto& [name, entry] : session["takes"].items()) {
      if (entry["capture"] == kCapture) {
        ++listing;
        EXPECT_EQ(name, file);
      }
    }
    EXPECT_EQ(listing, 1) << session.dump();
    EXPECT_EQ(place.call("journal_list"), Json({{"ok", Json::array()}}));
  }
}

}  // namespace
}  // namespace dubdesk
