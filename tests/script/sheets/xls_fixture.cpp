/*
 * Assembles a legacy workbook as plain byte strings, from single integers up to a whole compound
 * file. Numbers go out low byte first, and the record builders nest: cell_record and the BOF, EOF
 * and BOUNDSHEET helpers all end in biff_record, which puts the id and length in front.
 * biff_stream joins such records and works out where each sheet starts. compound_document knows
 * nothing of records; it lays out whatever named streams it is given in 512-byte sectors behind a
 * header.
 */
#include "script/sheets/xls_fixture.hpp"

#include <bit>
#include <stdexcept>

namespace dubdesk::testing {
namespace {

constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::size_t kSector = 512;

// The body is 8 bytes for BIFF5 and 16 for BIFF8, so with the 4-byte record header a BOF takes 12
// or 20 bytes. biff_stream relies on that size when it computes sheet offsets.
std::string bof(Biff version, std::uint16_t type) {
  if (version == Biff::Five) return biff_record(0x0809, u16_bytes(0x0500) + u16_bytes(type) + std::string(4, '\0'));
  return biff_record(0x0809, u16_bytes(0x0600) + u16_bytes(type) + std::string(12, '\0'));
}

std::string eof() { return biff_record(0x000A, ""); }

std::string bound_sheet(Biff version, std::uint32_t offset, const std::string& name) {
  // Sheet names take the one-byte length in both versions, so a name can have at most 255
  // characters. "ab" becomes 02 61 62 in BIFF5 and 02 00 61 62 in BIFF8, where the flags byte
  // comes between.
  const std::string text = version == Biff::Five ? biff5_text(name, true) : biff8_text(name, true);
  return biff_record(0x0085, u32_bytes(offset) + std::string(2, '\0') + text);
}

std::string directory_entry(const std::string& name, std::uint8_t type, std::uint32_t start,
                            std::uint32_t size, std::uint32_t child) {
  std::string entry(128, '\0');
  // Writing only the even bytes of a zeroed entry gives UTF-16LE for ASCII names. The name field
  // ends at 0x40, which leaves room for 31 characters and a terminator.
  for (std::size_t i = 0; i < name.size(); ++i) entry[2 * i] = name[i];
  // The length is in bytes and counts the terminator: "Workbook" gives (8 + 1) * 2 = 18.
  const std::string length = u16_bytes(static_cast<std::uint16_t>((name.size() + 1) * 2));
  entry.replace(0x40, 2, length);
  entry[0x42] = static_cast<char>(type);
  entry[0x43] = 1;  // black
  // Left and right sibling both start out as none; compound_document overwrites the one at 0x48 to
  // link its streams.
  entry.replace(0x44, 4, u32_bytes(kFree));
  entry.replace(0x48, 4, u32_bytes(kFree));
  entry.replace(0x4C, 4, u32_bytes(child));
  entry.replace(0x74, 4, u32_bytes(start));
  entry.replace(0x78, 4, u32_bytes(size));
  return entry;
}

}  // namespace

std::string u16_bytes(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string u32_bytes(std::uint32_t value) {
  return u16_bytes(static_cast<std::uint16_t>(value & 0xFFFF)) +
         u16_bytes(static_cast<std::uint16_t>(value >> 16));
}

std::string f64_bytes(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  // The low half goes first to keep all eight bytes little-endian: 1.0 becomes 00 00 00 00 00 00
  // F0 3F.
  return u32_bytes(static_cast<std::uint32_t>(bits)) + u32_bytes(static_cast<std::uint32_t>(bits >> 32));
}

std::string biff_record(std::uint16_t id, const std::string& data) {
  // The length field has 16 bits and nothing is split here, so a caller that wants CONTINUE
  // records builds each one itself.
  return u16_bytes(id) + u16_bytes(static_cast<std::uint16_t>(data.size())) + data;
}

std::string biff8_text(const std::string& latin1, bool short_length) {
  const std::string length = short_length ? std::string(1, static_cast<char>(latin1.size()))
                                          : u16_bytes(static_cast<std::uint16_t>(latin1.size()));
  return length + '\0' + latin1;
}

std::string biff8_wide_text(const std::u16string& text, bool short_length) {
  // The length counts UTF-16 units, not bytes or characters, so a surrogate pair counts as two.
  std::string out = short_length ? std::string(1, static_cast<char>(text.size()))
                                 : u16_bytes(static_cast<std::uint16_t>(text.size()));
  out += '\1';
  for (const char16_t unit : text) out += u16_bytes(unit);
  return out;
}

std::string biff5_text(const std::string& bytes, bool short_length) {
  const std::string length = short_length ? std::string(1, static_cast<char>(bytes.size()))
                                          : u16_bytes(static_cast<std::uint16_t>(bytes.size()));
  return length + bytes;
}

std::string cell_record(std::uint16_t id, std::uint16_t row, std::uint16_t column,
                        std::uint16_t xf, const std::string& data) {
  return biff_record(id, u16_bytes(row) + u16_bytes(column) + u16_bytes(xf) + data);
}

std::string biff_stream(Biff version, const std::string& globals,
                        const std::vector<XlsSheet>& sheets) {
  // The sheet list's size does not depend on the offsets it holds.
  std::size_t globals_size = bof(version, 0x0005).size() + globals.size() + eof().size();
  // Offset 0 is a placeholder, since only the record's size matters in this pass.
  for (const auto& sheet : sheets) globals_size += bound_sheet(version, 0, sheet.name).size();
  std::string list;
  std::string bodies;
  for (const auto& sheet : sheets) {
    // bodies has not yet received this sheet, so the sum is the position of its BOF from the start
    // of the stream. For BIFF8 with no extra globals and one sheet "A", that is 20 (BOF) + 13
    // (BOUNDSHEET) + 4 (EOF) = 37.
    list += bound_sheet(version, static_cast<std::uint32_t>(globals_size + bodies.size()), sheet.name);
    bodies += bof(version, 0x0010) + sheet.records + eof();
  }
  return bof(version, 0x0005) + globals + list + eof() + bodies;
}

std::string compound_document(const std::vector<std::pair<std::string, std::string>>& streams) {
  // Sector 0: the FAT; sector 1: the directory; then each stream's sectors in turn.
  std::vector<std::uint32_t> fat = {kFatSector, kEndOfChain};
  std::string directory = directory_entry("Root Entry", 5, kEndOfChain, 0, 1);
  std::string data;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    std::string bytes = streams[i].second;
    if (bytes.size() < 4096) bytes.resize(4096, '\0');
    // A FAT index is also a sector number, so the table's current length is the next unused
    // sector; the first stream starts at 2.
    const auto start = static_cast<std::uint32_t>(fat.size());
    const std::size_t sectors = (bytes.size() + kSector - 1) / kSector;
    // Each entry names the sector after its own. A 4096-byte stream in sectors 2 to 9 gets entries
    // 3 to 9, then the end mark.
    for (std::size_t s = 0; s + 1 < sectors; ++s) fat.push_back(static_cast<std::uint32_t>(fat.size() + 1));
    fat.push_back(kEndOfChain);
    // Siblings chain to the next entry; the tree's shape is not what readers here use.
    std::string entry = directory_entry(streams[i].first, 2, start,
                                        static_cast<std::uint32_t>(bytes.size()), kFree);
    // The root is entry 0 and stream i is entry i + 1, so the following stream is entry i + 2.
    if (i + 1 < streams.size()) entry.replace(0x48, 4, u32_bytes(static_cast<std::uint32_t>(i + 2)));
    directory += entry;
    // Rounding up comes after the entry has recorded the size, so a 5000-byte stream is still
    // listed as 5000 although it fills ten sectors. Without it the next stream would not begin on
    // a sector boundary.
    bytes.resize(sectors * kSector, '\0');
    data += bytes;
  }
  // One FAT sector holds 128 entries, two of them taken by the FAT and the directory, and one
  // directory sector holds four entries. That allows 126 sectors of data and three streams.
  if (fat.size() > kSector / 4 || directory.size() > kSector) {
    throw std::length_error("a compound document fixture this large needs more FAT sectors");
  }
  fat.resize(kSector / 4, kFree);
  directory.resize(kSector, '\0');

  std::string header(kSector, '\0');
  header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  header.replace(0x18, 2, u16_bytes(0x003E));
  header.replace(0x1A, 2, u16_bytes(3));
  header.replace(0x1C, 2, u16_bytes(0xFFFE));
  // Sector sizes are stored as powers of two: 9 stands for the 512 bytes of kSector, 6 for 64-byte
  // mini sectors.
  header.replace(0x1E, 2, u16_bytes(9));
  header.replace(0x20, 2, u16_bytes(6));
  header.replace(0x2C, 4, u32_bytes(1));           // FAT sectors
  header.replace(0x30, 4, u32_bytes(1));           // first directory sector
  header.replace(0x38, 4, u32_bytes(4096));        // mini stream cutoff
  header.replace(0x3C, 4, u32_bytes(kEndOfChain)); // no mini FAT
  header.replace(0x44, 4, u32_bytes(kEndOfChain)); // no DIFAT sectors
  // These 109 slots list the FAT's sectors and fill the header exactly to byte 512. Only the first
  // is used, pointing at sector 0.
  for (std::size_t i = 0; i < 109; ++i) header.replace(0x4C + 4 * i, 4, u32_bytes(i == 0 ? 0 : kFree));
  std::string fat_sector;
  for (const std::uint32_t next : fat) fat_sector += u32_bytes(next);
  // The header is not counted as a sector, so sector n begins at byte 512 * (n + 1).
  return header + fat_sector + directory + data;
}

}  // namespace dubdesk::testing
