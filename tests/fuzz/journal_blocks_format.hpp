#pragma once
// How the harness reads a fuzz input as the block files of one capture (the seeds are
// written in this form): one byte (1 + its value mod 8 blocks), then per block a sequence
// byte, a 4-byte little-endian position word and a 2-byte little-endian file length (mod
// 300), then that many bytes after the 8-byte position. A position word with its top bit set
// counts back from the two-hour bound (so blocks at and past it are tried); otherwise its
// low 20 bits are the position.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dubdesk::fuzz_journal {

inline constexpr std::uint32_t kRate = 8000;
inline constexpr std::uint64_t kBound = std::uint64_t{kRate} * 7200;

struct Block {
  std::uint32_t seq = 0;
  std::uint64_t at = 0;
  std::string after_position;  // the file's bytes after its position
};

inline std::vector<Block> blocks_of(std::string_view input) {
  std::vector<Block> blocks;
  if (input.empty()) return blocks;
  const int count = 1 + static_cast<unsigned char>(input[0]) % 8;
  std::size_t pos = 1;
  const auto byte = [&]() -> std::uint32_t {
    return pos < input.size() ? static_cast<unsigned char>(input[pos++]) : 0;
  };
  for (int i = 0; i < count && pos < input.size(); ++i) {
    Block block;
    block.seq = byte();
    std::uint32_t word = 0;
    for (int b = 0; b < 4; ++b) word |= byte() << (8 * b);
    block.at = (word & 0x80000000U) ? kBound - (word & 0xFFFFU) : (word & 0xFFFFFU);
    const std::size_t length = (byte() | byte() << 8) % 300;
    block.after_position = std::string(input.substr(std::min(pos, input.size()), length));
    pos += length;
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace dubdesk::fuzz_journal
