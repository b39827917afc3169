// Writes the seed corpus of the journal block fuzzer into the folder given as the only
// argument: blocks in order, a gap, an overlap, a block at the two-hour bound, a short file
// and samples that are not numbers or lie past full scale.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Seed {
  std::uint32_t seq;
  std::uint32_t word;  // the position word
  std::vector<float> samples;
  std::size_t cut = 0;  // bytes left off the end of the file
};

std::string input_of(const std::vector<Seed>& blocks) {
  std::string out(1, static_cast<char>(blocks.size() - 1));
  for (const Seed& block : blocks) {
    out.push_back(static_cast<char>(block.seq));
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>(block.word >> (8 * b)));
    const std::size_t length = block.samples.size() * 4 - block.cut;
    out.push_back(static_cast<char>(length & 0xFF));
    out.push_back(static_cast<char>(length >> 8));
    std::string bytes(block.samples.size() * 4, '\0');
    if (!bytes.empty()) std::memcpy(bytes.data(), block.samples.data(), bytes.size());
    out += bytes.substr(0, length);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::cerr << "usage: journal_blocks_seeds <folder>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  fs::remove_all(folder);
  fs::create_directories(folder);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::vector<Seed>> seeds = {
      {{0, 0, {0.5F, -0.5F}}, {1, 2, {0.25F, 1.0F}}},
      {{0, 0, {0.5F}}, {1, 100, {-1.0F, 0.75F}}},
      {{2, 0, {0.5F, 0.5F, 0.5F}}, {1, 1, {0.25F, 0.25F}}},
      {{0, 0x80000002U, {0.5F, 0.5F, 0.5F}}, {1, 0, {0.1F}}},
      {{0, 0, {0.5F, 0.5F, 0.5F}, 3}},
      {{0, 0, {inf, -inf, nan, 30.0F, -1e-30F}}},
  };
  int n = 0;
  for (const auto& seed : seeds) {
    std::ofstream(folder / ("seed-" + std::to_string(n++)), std::ios::binary) << input_of(seed);
  }
  return 0;
}
