/*
 * Adds up the cell ranges that a legacy workbook claims for its sheets and refuses it once the sum
 * passes the budget, without reading any cell. To get at the claims it opens the compound
 * document, loads the sector table, finds the workbook stream through the directory and walks its
 * records. open() has to fill the sector table first, because each later lookup follows chains
 * through it. Small streams take a detour through the mini stream, which is itself stored as an
 * ordinary chain.
 */
#include "script/sheets/xls_cell_budget.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "script/documents/document_zip.hpp"
#include "script/sheets/sheet_rows.hpp"

namespace dubdesk {
namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
// Larger numbers are markers, such as the end of a chain, and do not name a sector.
constexpr std::uint32_t kMaxSector = 0xFFFFFFFA;
constexpr std::uint16_t kDimensionRecord = 0x0200;

std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  // Reading past the end gives the end-of-chain mark, so a chain whose start or link is cut off
  // simply stops. Otherwise the bytes are little-endian: 01 02 00 00 gives 513.
  if (at + 4 > bytes.size()) return kEndOfChain;
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// Has no bounds check: the caller must make sure that two bytes exist at this place.
std::uint16_t u16_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// The parts of a compound document needed to read one stream.
class CompoundFile {
 public:
  static Result<CompoundFile> open(std::string_view bytes) {
    CompoundFile file(bytes);
    // 512 bytes cover all header fields read below, as the 109 sector numbers at 0x4C end at 76 +
    // 436 = 512.
    if (bytes.size() < 512) return Unexpected(corrupt_document("compound document too short"));
    const std::uint16_t shift = u16_at(bytes, 0x1E);
    if (shift != 9 && shift != 12) return Unexpected(corrupt_document("bad sector size"));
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
      // A chain without repeats cannot have more steps than the file has sectors, so a longer one
      // must be a loop.
      if (steps > file.sectors_) return Unexpected(corrupt_document("DIFAT loop"));
      const std::size_t base = file.offset(difat);
      if (base + file.sector_size_ > bytes.size()) break;
      // The last four bytes of the sector link to the next one, so a 512-byte sector lists 127
      // numbers, not 128.
      for (std::size_t i = 0; i + 1 < file.sector_size_ / 4 && fat_sectors.size() < fat_count; ++i) {
        fat_sectors.push_back(u32_at(bytes, base + 4 * i));
      }
      difat = u32_at(bytes, base + file.sector_size_ - 4);
    }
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

  // The bytes of the first stream named `wanted` (ASCII, compared without case).
  Result<std::string> stream(const std::vector<std::string_view>& names) const {
    auto directory = chain(u32_at(bytes_, 0x30), fat_, sector_size_, whole_file(), SIZE_MAX);
    if (!directory) return Unexpected(std::move(directory.error()));
    const std::string_view entries = *directory;
    // Names are tried in the order given, each against the whole directory, so an earlier name
    // wins wherever its entry lies.
    for (const std::string_view wanted : names) {
      for (std::size_t at = 0; at + 128 <= entries.size(); at += 128) {
        // Directory entries are 128 bytes long, and type 2 marks a stream; storages and unused
        // entries are skipped even if the name matches.
        if (static_cast<std::uint8_t>(entries[at + 0x42]) != 2 || !name_is(entries, at, wanted)) {
          continue;
        }
        const std::uint32_t start = u32_at(entries, at + 0x74);
        const std::size_t size = u32_at(entries, at + 0x78);
        // The header gives the size from which streams use ordinary sectors. With a limit of 4096,
        // a stream of 5000 bytes is read here and one of 3000 from the mini stream.
        if (size >= u32_at(bytes_, 0x38)) return chain(start, fat_, sector_size_, whole_file(), size);
        return mini_stream_bytes(entries, start, size);
      }
    }
    return Unexpected(corrupt_document("no workbook stream"));
  }

 private:
  explicit CompoundFile(std::string_view bytes) : bytes_(bytes) {}

  // The header takes up the first sector's space, so sector 0 starts at 512 or 4096.
  std::size_t offset(std::uint32_t sector) const { return (std::size_t{sector} + 1) * sector_size_; }

  // The file's sectors as one region (the header is sector -1).
  std::string_view whole_file() const { return bytes_.substr(std::min(bytes_.size(), sector_size_)); }

  static bool name_is(std::string_view entries, std::size_t at, std::string_view wanted) {
    const std::size_t length = u16_at(entries, at + 0x40);
    // The stored length is in bytes and includes the closing zero: "Book" needs (4 + 1) * 2 = 10.
    if (length != (wanted.size() + 1) * 2) return false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      const std::uint16_t c = u16_at(entries, at + 2 * i);
      // The range test comes first because std::tolower is defined only for unsigned char values
      // and EOF.
      if (c > 0x7F || std::tolower(c) != std::tolower(static_cast<unsigned char>(wanted[i]))) {
        return false;
      }
    }
    return true;
  }

  // Follows a chain of `unit`-sized sectors of `region` through `table`, up to `size` bytes.
  static Result<std::string> chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                   std::size_t unit, std::string_view region, std::size_t size) {
    std::string out;
    for (std::uint32_t sector = start; sector != kEndOfChain && out.size() < size;) {
      // A loop in the table would append forever; it fails once the output is larger than the
      // region itself. SIZE_MAX as the size means to read up to the end mark.
      const std::size_t at = std::size_t{sector} * unit;
      if (sector > kMaxSector || sector >= table.size() || at + unit > region.size() ||
          out.size() > region.size()) {
        return Unexpected(corrupt_document("broken sector chain"));
      }
      out.append(region.substr(at, unit));
      sector = table[sector];
    }
    if (size != SIZE_MAX) {
      if (out.size() < size) return Unexpected(corrupt_document("stream shorter than its size"));
      // Drops the unused tail of the last sector: 5000 bytes in 512-byte sectors are read as 5120
      // and then cut.
      out.resize(size);
    }
    return out;
  }

  Result<std::string> mini_stream_bytes(std::string_view entries, std::uint32_t start,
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
    // Mini sectors are 64 bytes and counted from the start of the mini stream, so number 3 covers
    // bytes 192 to 255.
    return chain(start, mini_fat, 64, *mini, size);
  }

  std::string_view bytes_;
  std::size_t sector_size_ = 512;
  std::size_t sectors_ = 0;
  std::vector<std::uint32_t> fat_;
};

}  // namespace

Status check_xls_cell_budget(std::string_view bytes) {
  auto file = CompoundFile::open(bytes);
  if (!file) return Unexpected(std::move(file.error()));
  auto workbook = file->stream({"Workbook", "Book"});
  if (!workbook) return Unexpected(std::move(workbook.error()));
  const std::string_view records = *workbook;
  std::uint64_t cells = 0;
  for (std::size_t at = 0; at + 4 <= records.size();) {
    const std::uint16_t id = u16_at(records, at);
    const std::size_t length = u16_at(records, at + 2);
    // The view is shortened when the record claims more than is left, which is why the sizes are
    // tested again below.
    const std::string_view data = records.substr(at + 4, length);
    at += 4 + length;
    if (id != kDimensionRecord) continue;
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
    if (data.size() >= 14) {  // 32-bit row numbers
      // These fields are the ends of the used range, and its start is not subtracted, so cells
      // count from the sheet's first row and column. Ends of 100 and 20 add 2000; a record under
      // 10 bytes adds nothing.
      rows = u32_at(data, 4);
      columns = u16_at(data, 10);
    } else if (data.size() >= 10) {
      rows = u16_at(data, 2);
      columns = u16_at(data, 6);
    }
    // The product stays below 2^48, and the sum over all sheets is tested after each addition, so
    // it cannot wrap.
    cells += rows * columns;
    if (cells > kXlsCellBudget) return Unexpected(too_many_rows());
  }
  return {};
}

}  // namespace dubdesk
