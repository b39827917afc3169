/*
 * Reads a recorded capture back from its folder. load_capture takes the checked head from
 * read_head, lists the block files with scan_blocks, then opens each to read its position, drops
 * those past the limit for the head's rate and sorts the rest. Sample counts come from file sizes
 * at the listing, so a file may hold a different number by the time its samples are read.
 */
#include "journal/capture_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

#include "audio_file/supported_rates.hpp"
#include "core/files.hpp"
#include "core/json/reader.hpp"
#include "core/last_error.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlockNameBytes = 11;

// The end of a block, held at the largest value instead of wrapping. A corrupt position near the
// top of the range would otherwise wrap to a small end and pass the limit check.
std::uint64_t saturating_end(std::uint64_t at, std::uint64_t count) {
  return at > std::numeric_limits<std::uint64_t>::max() - count
             ? std::numeric_limits<std::uint64_t>::max()
             : at + count;
}

// The sequence number of a block file name: seven ASCII digits and ".blk", byte for byte.
std::optional<std::uint32_t> block_seq(std::string_view name) {
  // The size check comes first, so the first seven characters are exactly what stands before the
  // suffix: "0000012.blk" gives 12. Seven digits stay below ten million and cannot overflow the
  // 32-bit number.
  if (name.size() != kBlockNameBytes || !name.ends_with(".blk")) return std::nullopt;
  std::uint32_t seq = 0;
  for (const char c : name.substr(0, 7)) {
    if (c < '0' || c > '9') return std::nullopt;
    seq = seq * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return seq;
}

// The first 8 bytes of the block file as its little-endian position.
Result<std::uint64_t> read_block_position(const fs::path& path) {
  // O_NONBLOCK keeps the open from waiting on a pipe that happens to carry a block's name, and
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file) return Unexpected(error_journal_io(last_error()));
  std::array<unsigned char, kBlockPositionBytes> bytes{};
  std::size_t filled = 0;
  // A read may return fewer bytes than asked for or be interrupted by a signal, so it repeats
  // until the position is complete.
  while (filled < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Unexpected(error_journal_io(last_error()));
    if (got == 0) {
      return Unexpected(
          error_new(ErrorCode::JournalIo).with_detail("the block file ends before its position"));
    }
    filled += static_cast<std::size_t>(got);
  }
  std::uint64_t at = 0;
  // Byte i is shifted by 8 * i bits, whatever the machine's own byte order: the bytes 01 02
  // followed by zeros give 1 + 2 * 256 = 513.
  for (std::size_t i = 0; i < bytes.size(); ++i) at |= std::uint64_t{bytes[i]} << (8 * i);
  return at;
}

}  // namespace

Result<CaptureHead> read_head(const Journal& journal, std::string_view capture) {
  auto folder = capture_dir(journal, capture);
  if (!folder) return Unexpected(std::move(folder.error()));
  const fs::path path = *folder / "head.json";
  auto bytes = read_file_bytes(path);
  if (!bytes) return Unexpected(std::move(bytes.error()));
  // The read succeeded but found no file, which is reported apart from a file that cannot be read.
  if (!*bytes) return Unexpected(error_new(ErrorCode::JournalMissing));
  const auto corrupt = [](const JsonError& failure) {
    return Unexpected(
        error_new(ErrorCode::FileCorrupt).with_string("file", "head.json").with_detail(failure));
  };
  auto value = json_parse(**bytes, JsonReadOptions::strict());
  if (!value) return corrupt(value.error());
  auto head = head_from_value(*value);
  if (!head) return corrupt(head.error());
  // Valid JSON is not enough: a head that names another capture would attach these blocks to the
  // wrong recording.
  if (head->capture != capture || !is_supported_rate(head->rate)) {
    return Unexpected(error_new(ErrorCode::JournalCorrupt));
  }
  return CaptureHead{std::move(*folder), std::move(*head)};
}

Result<std::vector<BlockFile>> scan_blocks(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return Unexpected(error_journal_io(ec));
  std::vector<BlockFile> blocks;
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    if (ec) break;
    const auto seq = block_seq(utf8_lossy(entries->path().filename().native()));
    if (!seq) continue;
    std::error_code size_failure;
    const std::uintmax_t size = entries->file_size(size_failure);
    // Below 12 bytes there is no room for the 8-byte position and one 4-byte sample, so each
    // listed block counts at least one. A size of 15 also gives one, as the division drops the
    // incomplete sample.
    if (size_failure || size < kBlockNameBytes + 1) continue;
    blocks.push_back(BlockFile{entries->path(), 0, (size - kBlockPositionBytes) / 4, *seq});
  }
  return blocks;
}

Result<JournalCapture> load_capture(const Journal& journal, std::string_view capture) {
  auto head = read_head(journal, capture);
  if (!head) return Unexpected(std::move(head.error()));
  auto blocks = scan_blocks(head->folder);
  if (!blocks) return Unexpected(std::move(blocks.error()));
  const std::uint64_t limit = capture_limit(head->head.rate);
  JournalCapture loaded{std::move(head->head), {}, 0};
  for (BlockFile& block : *blocks) {
    auto at = read_block_position(block.path);
    if (!at) return Unexpected(std::move(at.error()));
    block.at = *at;
    // A block past the limit is left out without failing the capture. It must be skipped before
    // the length is updated, or one bad position would stretch the whole timeline.
    if (saturating_end(block.at, block.count) > limit) continue;
    loaded.length = std::max(loaded.length, block.at + block.count);
    loaded.blocks.push_back(std::move(block));
  }
  if (loaded.blocks.empty()) return Unexpected(error_new(ErrorCode::JournalEmpty));
  // At equal positions the lower sequence number comes first, and because assemble_capture_wav
  // keeps the samples it has already written, that block wins the overlap.
  std::stable_sort(loaded.blocks.begin(), loaded.blocks.end(),
                   [](const BlockFile& a, const BlockFile& b) {
                     return a.at != b.at ? a.at < b.at : a.seq < b.seq;
                   });
  return loaded;
}

}  // namespace dubdesk
