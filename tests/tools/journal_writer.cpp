// journal-writer: records a capture into the journal the way the page does while a take is
// recorded, through the command layer and at the real rate, until it is killed.
// Usage: journal-writer DATA_FOLDER CAPTURE BLOCK_SAMPLES
// It opens the journal of CAPTURE (project "film-1", line "L1", 48 kHz) and
// appends block after block of BLOCK_SAMPLES samples (journal_sample of each position),
// one block's duration apart. It prints {"open": REPLY} and then {"seq": N} for every block
// the journal acknowledged, each line flushed at once; any other reply ends it with
// {"failed": REPLY}. It stops by itself after 60 seconds.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/json/writer.hpp"
#include "journal/journal.hpp"
#include "journal_samples.hpp"
#include "support/invoke_harness.hpp"

namespace {

using namespace dubdesk;
using namespace dubdesk::testing;

constexpr std::uint32_t kRate = 48000;

void print(const Json& value) {
  const std::string text = json_text(value, JsonLayout::Compact).value_or("null") + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: journal-writer DATA_FOLDER CAPTURE BLOCK_SAMPLES\n", stderr);
    return 2;
  }
  const std::string capture = argv[2];
  const std::uint64_t block = std::stoull(argv[3]);
  // Only the journal's state: the program's whole setup would cost every run of the
  // crash test more than its recording.
  InvokeHarness harness;
  harness.state().manage(
      std::make_shared<Journal>(std::filesystem::path(argv[1]) / "recovery" / "journal"));
  const Json head = {{"capture", capture}, {"project", "film-1"}, {"line", "L1"}, {"rate", kRate}};
  const Json opened = reply_json(harness.invoke("journal_open", {{"meta", head}}));
  print(Json{{"open", opened}});
  if (!opened.contains("ok")) return 1;

  const auto start = std::chrono::steady_clock::now();
  const auto block_time = std::chrono::duration<double>(static_cast<double>(block) / kRate);
  const std::uint64_t last = 60 * kRate / block;
  std::vector<float> samples(block);
  for (std::uint64_t seq = 0; seq < last; ++seq) {
    for (std::uint64_t i = 0; i < block; ++i) samples[i] = journal_sample(seq * block + i);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
    ShellCall call;
    call.name = "journal_append";
    call.body = std::vector<std::uint8_t>(bytes, bytes + samples.size() * 4);
    call.headers = {{"x-capture", capture},
                    {"x-seq", std::to_string(seq)},
                    {"x-at", std::to_string(seq * block)}};
    const Json reply = reply_json(harness.invoke(std::move(call)));
    if (reply != Json{{"ok", nullptr}}) {
      print(Json{{"failed", reply}});
      return 1;
    }
    print(Json{{"seq", seq}});
    std::this_thread::sleep_until(
        start +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(block_time * (seq + 1)));
  }
  return 0;
}
