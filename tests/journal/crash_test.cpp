// A recording process killed at random points: every block it had acknowledged is in the
// take that recovery makes afterwards, sample for sample.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/json/reader.hpp"
#include "core/process/child_process.hpp"
#include "journal/capture_wav.hpp"
#include "journal_fixture.hpp"
#include "tools/journal_samples.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using journal_test::kCapture;

constexpr std::uint64_t kBlock = 1200;  // 25 ms at 48 kHz
constexpr int kRuns = 100;
constexpr int kAtOnce = 10;  // runs at once: their waits overlap

fs::path writer_tool() {
  if (const char* dir = std::getenv("DUBDESK_BIN_DIR")) return fs::path(dir) / "journal-writer";
  return fs::read_symlink("/proc/self/exe").parent_path() / "journal-writer";
}

struct KilledRun {
  journal_test::Journaled place;  // the library and the journal of this run
  std::chrono::microseconds kill_after{0};
  std::string output;  // what the writer printed before it died
  std::string failure;
};

// Starts the writer, waits for its first acknowledged block, lets it go on for the run's
// delay and kills it; the child is started, killed and reaped on this one thread.
void record_and_kill(KilledRun& run) {
  ChildCommand command;
  command.program = writer_tool();
  command.args = {(run.place.temp / "data").string(), kCapture, std::to_string(kBlock)};
  command.output = ChildStream::Pipe;
  auto child = Child::start(command);
  if (!child) {
    run.failure = "the writer did not start: " + child.error().message();
    return;
  }
  char buffer[4096];
  bool killed = false;
  for (;;) {
    const ssize_t got = ::read(child->output.get(), buffer, sizeof buffer);
    if (got <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(got));
    if (!killed && run.output.find("{\"seq\":0}\n") != std::string::npos) {
      std::this_thread::sleep_for(run.kill_after);
      ::kill(child->pid(), SIGKILL);
      killed = true;
    }
  }
  child->kill();
  if (!killed) run.failure = "the writer ended before its first block: " + run.output;
}

// The acknowledged blocks, which must be 0, 1, 2, … in order; -1 when none.
std::int64_t last_acknowledged(const std::string& output, std::string& failure) {
  std::int64_t last = -1;
  std::size_t from = 0;
  for (std::size_t end; (end = output.find('\n', from)) != std::string::npos; from = end + 1) {
    auto line = json_parse(std::string_view(output).substr(from, end - from));
    if (line && line->is_object() && line->contains("open")) continue;
    if (!line || !line->is_object() || !line->contains("seq") || (*line)["seq"] != last + 1) {
      failure = "unexpected output: " + output;
      return last;
    }
    ++last;
  }
  return last;
}

// After the kill: the journal lists the capture, and its recovered take holds every
// acknowledged block, and at most the one block whose answer the kill cut off, each
// sample as the writer made it. Gives what went wrong, or nothing.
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
    if (pcm[i] != wav24_sample(testing::journal_sample(i))) {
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
      KilledRun& run = *runs.back();
      run.kill_after = std::chrono::microseconds(delay_us(random));
      Json settings = Json::object();
      settings["library"] = (run.place.temp / "library").string();
      run.place.temp.write(run.place.temp / "data" / "settings.json", settings.dump());
    }
    std::vector<std::thread> threads;
    for (auto& run : runs) {
      threads.emplace_back([&run = *run] {
        record_and_kill(run);
        if (run.failure.empty()) run.failure = check_recovery(run);
      });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& run : runs) {
      EXPECT_EQ(run->failure, "") << "killed " << run->kill_after.count() << " µs after block 0";
    }
  }
}

}  // namespace
}  // namespace dubdesk
