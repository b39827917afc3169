// The cost of journal_append (temporary file, fsync, rename, folder fsync) per block, as a
// fraction of the block's duration in real time: one capture alone, and eight captures
// appended at once (eight channels recorded together), at 48 kHz with blocks of one second
// as the page sends them. Usage: journal_bench FOLDER [BLOCKS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "journal/recording.hpp"

namespace {

using namespace dubdesk;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kBlockSamples = kRate;  // one second

std::string capture_id(int n) {
  char id[37];
  std::snprintf(id, sizeof id, "0f3c2a9e-1111-4222-8333-%012d", n);
  return id;
}

// Appends `blocks` blocks to each capture, one thread per capture; gives the seconds taken.
double append_all(Journal& journal, int captures, int blocks) {
  const std::string bytes(kBlockSamples * 4, '\x01');
  for (int c = 0; c < captures; ++c) {
    Head head{capture_id(c), "bench", "L1", kRate, "", {}, {}, {}, {}, {}};
    if (auto opened = journal_open(journal, head); !opened) {
      std::fprintf(stderr, "journal_open: %s\n", error_text(opened.error()).c_str());
      std::exit(1);
    }
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < captures; ++c) {
    threads.emplace_back([&, c] {
      for (int seq = 0; seq < blocks; ++seq) {
        const BlockUpload block{capture_id(c), static_cast<std::uint64_t>(seq),
                                static_cast<std::uint64_t>(seq) * kBlockSamples, bytes};
        if (auto appended = journal_append(journal, block); !appended) {
          std::fprintf(stderr, "journal_append: %s\n", error_text(appended.error()).c_str());
          std::exit(1);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  for (int c = 0; c < captures; ++c) (void)discard_capture(journal, capture_id(c));
  return took.count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: journal_bench FOLDER [BLOCKS]\n", stderr);
    return 2;
  }
  const int blocks = argc > 2 ? std::atoi(argv[2]) : 30;
  Journal journal(std::filesystem::path(argv[1]) / "journal");
  const double block_seconds = static_cast<double>(kBlockSamples) / kRate;
  const double mono = append_all(journal, 1, blocks) / blocks;
  const double eight = append_all(journal, 8, blocks) / blocks;
  std::printf("journal_append of a 1 s block at 48 kHz, %d blocks per capture\n", blocks);
  std::printf("mono:       %.2f ms per block, %.5f of the block's duration\n", mono * 1000,
              mono / block_seconds);
  std::printf("8 channels: %.2f ms for the eight blocks of one second\n", eight * 1000);
  std::printf("ratio to real time: mono %.5f, 8 channels %.5f\n", mono / block_seconds,
              eight / block_seconds);
  return 0;
}
