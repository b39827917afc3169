/*
 * Reads named streams out of a compound file, a container that splits its contents into sectors
 * linked by tables. open checks the header and loads the sector table into `fat_`; stream then
 * follows the directory's chain, finds the entry and collects its bytes. Large streams lie in full
 * sectors, small ones in 64-byte pieces of a shared mini stream with a table of its own. chain
 * does the walking for both and stops on broken or looping links.
 */
#include "script/sheets/compound_file.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "script/documents/document_zip.hpp"

namespace dubdesk {
namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
// Larger values are markers and not sector numbers.
constexpr std::uint32_t kMaxSector = 0xFFFFFFFA;
constexpr std::size_t kEntryBytes = 128;
constexpr std::uint8_t kStreamEntry = 2;

// A read past the end gives the end-of-chain mark, so a missing link ends a chain without touching
// memory outside the view. u16_at has no such check and relies on its callers.
std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  if (at + 4 > bytes.size()) return kEndOfChain;
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

std::uint16_t u16_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// The length at 0x40 counts bytes of UTF-16 with the closing zero, so "Book" needs (4 + 1) * 2 =
// 10. ASCII case is ignored, and a character above 0x7F never matches.
bool name_is(std::string_view entries, std::size_t at, std::string_view wanted) {
  const std::size_t length = u16_at(entries, at + 0x40);
  if (length != (wanted.size() + 1) * 2) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const std::uint16_t c = u16_at(entries, at + 2 * i);
    if (c > 0x7F || std::tolower(c) != std::tolower(static_cast<unsigned char>(wanted[i]))) {
      return false;
    }
  }
  return true;
}

// Follows a chain of `unit`-sized sectors of `region` through `table`, up to `size` bytes
// (all of the chain when `size` is SIZE_MAX). A chain longer than the region loops.
Result<std::string> chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                          std::size_t unit, std::string_view region, std::size_t size) {
  // A start that is already the end mark gives an empty string, which is an error only when a
  // nonzero size was asked for.
  std::string out;
  for (std::uint32_t sector = start; sector != kEndOfChain && out.size() < size;) {
    const std::size_t at = std::size_t{sector} * unit;
    // Each step adds one unit, so a chain that loops soon collects more bytes than the region has
    // and is stopped here.
    if (sector > kMaxSector || sector >= table.size() || at + unit > region.size() ||
        out.size() > region.size()) {
      return Unexpected(corrupt_document("broken sector chain"));
    }
    out.append(region.substr(at, unit));
    sector = table[sector];
  }
  if (size != SIZE_MAX) {
    if (out.size() < size) return Unexpected(corrupt_document("stream shorter than its size"));
    // The last sector is seldom full: 700 bytes in 512-byte sectors are read as 1024 and cut back.
    out.resize(size);
  }
  return out;
}

}  // namespace

Result<CompoundFile> CompoundFile::open(std::string_view bytes) {
  CompoundFile file(bytes);
  if (bytes.size() < 512) return Unexpected(corrupt_document("compound document too short"));
  const std::uint16_t shift = u16_at(bytes, 0x1E);
  if (shift != 9 && shift != 12) return Unexpected(corrupt_document("bad sector size"));
  // A shift of 9 gives 512-byte sectors and 12 gives 4096.
  file.sector_size_ = std::size_t{1} << shift;
  file.sectors_ = bytes.size() / file.sector_size_;
  // The FAT sectors: 109 in the header, the rest in the DIFAT chain.
  std::vector<std::uint32_t> fat_sectors;
  const std::uint32_t fat_count = u32_at(bytes, 0x2C);
  for (std::size_t i = 0; i < 109 && fat_sectors.size() < fat_count; ++i) {
    fat_sectors.push_back(u32_at(bytes, 0x4C + 4 * i));
  }
  std::uint32_t difat = u32_at(bytes, 0x44);
  for (std::size_t steps = 0; difat <= kMaxSector && fat_sectors.size() < fat_count; ++steps) {
    // More steps than the file has sectors means that some sector came up twice.
    if (steps > file.sectors_) return Unexpected(corrupt_document("DIFAT loop"));
    const std::size_t base = file.offset(difat);
    if (base + file.sector_size_ > bytes.size()) break;
    // The last four bytes of a DIFAT sector link to the next one, so a 512-byte sector lists 127
    // FAT sectors and not 128.
    for (std::size_t i = 0; i + 1 < file.sector_size_ / 4 && fat_sectors.size() < fat_count; ++i) {
      fat_sectors.push_back(u32_at(bytes, base + 4 * i));
    }
    difat = u32_at(bytes, base + file.sector_size_ - 4);
  }
  // The order must be kept: the tables are laid end to end, so that fat_[n] is the sector that
  // follows sector n.
  for (const std::uint32_t sector : fat_sectors) {
    const std::size_t base = file.offset(sector);
    if (sector > kMaxSector || base + file.sector_size_ > bytes.size()) {
      return Unexpected(corrupt_document("FAT sector outside the file"));
    }
    for (std::size_t i = 0; i < file.sector_size_ / 4; ++i) {
      file.fat_.push_back(u32_at(bytes, base + 4 * i));
    }
  }
  return file;
}

// A name that is not there is a success holding none, while a broken chain is an error. The
// directory is read afresh on each call, and the first matching stream entry wins.
Result<std::optional<std::string>> CompoundFile::stream(std::string_view name) const {
  auto directory = chain(u32_at(bytes_, 0x30), fat_, sector_size_, whole_file(), SIZE_MAX);
  if (!directory) return Unexpected(std::move(directory.error()));
  const std::string_view entries = *directory;
  for (std::size_t at = 0; at + kEntryBytes <= entries.size(); at += kEntryBytes) {
    if (static_cast<std::uint8_t>(entries[at + 0x42]) != kStreamEntry ||
        !name_is(entries, at, name)) {
      continue;
    }
    const std::uint32_t start = u32_at(entries, at + 0x74);
    const std::size_t size = u32_at(entries, at + 0x78);
    // The header's value at 0x38 is the size from which a stream lies in full sectors; smaller
    // ones are in the mini stream.
    Result<std::string> bytes = size >= u32_at(bytes_, 0x38)
                                    ? chain(start, fat_, sector_size_, whole_file(), size)
                                    : mini_stream_bytes(entries, start, size);
    if (!bytes) return Unexpected(std::move(bytes.error()));
    return std::optional<std::string>(std::move(*bytes));
  }
  return std::optional<std::string>();
}

// The header takes the place of one sector, so with 512-byte sectors sector 0 starts at 512 and
// sector 2 at 1536.
std::size_t CompoundFile::offset(std::uint32_t sector) const {
  return (std::size_t{sector} + 1) * sector_size_;
}

// The file's sectors as one region (the header is sector -1).
std::string_view CompoundFile::whole_file() const {
  // Starting after the header lets chain use sector * unit directly. The min keeps substr from
  // throwing when the file is shorter than one sector.
  return bytes_.substr(std::min(bytes_.size(), sector_size_));
}

// Loads the mini table and the mini stream through the ordinary table, then follows the small
// chain inside them; mini sector 3 is bytes 192 to 255 of the mini stream.
Result<std::string> CompoundFile::mini_stream_bytes(std::string_view entries,
                                                    std::uint32_t start,
                                                    std::size_t size) const {
  auto mini_fat_bytes = chain(u32_at(bytes_, 0x3C), fat_, sector_size_, whole_file(), SIZE_MAX);
  if (!mini_fat_bytes) return Unexpected(std::move(mini_fat_bytes.error()));
  std::vector<std::uint32_t> mini_fat;
  for (std::size_t at = 0; at + 4 <= mini_fat_bytes->size(); at += 4) {
    mini_fat.push_back(u32_at(*mini_fat_bytes, at));
  }
  // The root entry (the first one) holds the mini stream.
  auto mini = chain(u32_at(entries, 0x74), fat_, sector_size_, whole_file(), SIZE_MAX);
  if (!mini) return Unexpected(std::move(mini.error()));
  return chain(start, mini_fat, 64, *mini, size);
}

}  // namespace dubdesk
