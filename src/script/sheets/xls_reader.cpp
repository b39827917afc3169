/*
 * Turns the workbook stream of a compound document into rows of typed cells. The stream is read in
 * two passes: the globals first, for the version, code page, number formats, styles, shared
 * strings and sheet list, then the records of each worksheet at the offset its entry gives. Cell
 * records depend on those globals to decode text and to tell dates from numbers, so the order
 * cannot be swapped. Cells gather one row at a time, and the finished rows of a sheet go to the
 * caller's pick.
 */
#include "script/sheets/xls_reader.hpp"

#include <bit>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "script/documents/document_zip.hpp"
#include "script/sheets/biff_records.hpp"
#include "script/sheets/compound_file.hpp"
#include "script/sheets/xlsx_parts.hpp"

namespace dubdesk {
namespace {

// Unscoped, so the values compare directly with a record's id. Ids without a case of their own are
// skipped, which lets unknown records pass.
enum Record : std::uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kFilePass = 0x002F,
  kCodePage = 0x0042,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kRString = 0x00D6,
  kXf = 0x00E0,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kFormat = 0x041E,
  kBof = 0x0809,
};

// The type field in the opening record of a worksheet's substream; other types are read as a sheet
// without cells.
constexpr std::uint16_t kWorksheetBof = 0x0010;

AppError damaged(std::uint16_t record) {
  return corrupt_document(fmt::format("the legacy workbook has a damaged record 0x{:04X}", record));
}

AppError encrypted() { return error_new(ErrorCode::ScriptImportEncrypted); }

// An RK number: a 30-bit integer or the top 30 bits of a double, either divided by 100.
CellValue rk_value(std::uint32_t rk) {
  // Bit 0 asks for the division by 100 and bit 1 marks an integer. For example 0x134B has both
  // set: shifted right by two it is 1234, which gives 12.34.
  const bool hundredths = (rk & 1) != 0;
  if ((rk & 2) != 0) {
    // The cast to a signed type comes before the shift, so negative numbers keep their sign.
    const auto whole = static_cast<std::int32_t>(rk) >> 2;
    if (!hundredths) return static_cast<std::int64_t>(whole);
    return whole / 100.0;
  }
  // The two flag bits are masked off and the rest becomes the upper half of a double: 0x3FF00000
  // gives 1.0, and 0x3FF00001 gives 0.01.
  const double value = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32);
  return hundredths ? value / 100.0 : value;
}

// One entry of the sheet list. The offset counts from the start of the workbook stream, not from
// the entry's own record.
struct SheetEntry {
  std::string name;
  std::uint32_t offset = 0;
  bool worksheet = false;
};

// What the workbook globals give the sheets.
struct Globals {
  // Replaced when the first record names BIFF5. It must be settled before any string is read,
  // because the string layout depends on it.
  BiffVersion version = BiffVersion::Biff8;
  CodePage code_page;
  std::map<std::uint16_t, std::string> formats;
  std::vector<std::uint16_t> xf_formats;  // number format of each cell style
  std::vector<std::string> strings;       // the shared string table
  std::vector<SheetEntry> sheets;
  // Runs parallel to xf_formats and is filled once all the globals are read; until then is_date
  // answers false.
  std::vector<bool> date_styles;

  // A style number beyond the table counts as no date, so a bad reference yields a plain number
  // instead of an error.
  bool is_date(std::uint16_t xf) const { return xf < date_styles.size() && date_styles[xf]; }

  CellValue number(std::uint16_t xf, double value) const {
    if (is_date(xf)) return DateTimeCell{value};
    return value;
  }
};

// One sheet's cells row by row, with at most the 32 leftmost cells of a row held before
// it goes to the bounded rows.
class SheetCells {
 public:
  // A cell of another row first sends the held row on. A column that comes twice in a row keeps
  // its last value, and when there are too many cells the rightmost is dropped, whatever order
  // they came in.
  Status put(std::uint16_t row, std::uint16_t column, CellValue value) {
    if (row_ && *row_ != row) {
      if (auto flushed = flush(); !flushed) return flushed;
    }
    row_ = row;
    cells_[column] = std::move(value);
    while (cells_.size() > kSheetColumns) cells_.erase(std::prev(cells_.end()));
    return {};
  }

  // Sends the held row on, its runs in ascending column order because the map is sorted. The row
  // number is cleared as it is handed over, so a second call does nothing. It must also run after
  // the last cell, as no new row follows to trigger it.
  Status flush() {
    if (!row_) return {};
    std::vector<CellRun> runs;
    for (auto& [column, value] : cells_) runs.push_back({column, 1, std::move(value)});
    cells_.clear();
    auto added = rows_.add_rows(*std::exchange(row_, std::nullopt), 1, runs);
    return added;
  }

  RangeRows& rows() { return rows_; }

 private:
  std::optional<std::uint16_t> row_;
  std::map<std::uint16_t, CellValue> cells_;
  RangeRows rows_;
};

// Holds a view of the stream, so the caller's buffer must outlive it. Call read_globals once, and
// read_sheets only after it has succeeded.
class WorkbookStream {
 public:
  explicit WorkbookStream(std::string_view stream) : stream_(stream) {}

  Status read_globals() {
    BiffRecords records(stream_, 0);
    auto bof = records.next();
    if (!bof || bof->id != kBof) return Unexpected(corrupt_document("no workbook records"));
    BiffReader header(*bof);
    std::uint16_t version = 0;
    if (!header.u16(version)) return Unexpected(damaged(kBof));
    if (version == 0x0500) {
      globals_.version = BiffVersion::Biff5;
    } else if (version != 0x0600) {
      return Unexpected(corrupt_document(
          fmt::format("legacy workbooks of version 0x{:04X} are not read", version)));
    }
    // Ends at the first EOF record, which closes the globals; the sheets' substreams are reached
    // later through their offsets.
    while (auto record = records.next()) {
      if (record->id == kEof) break;
      if (auto read = global(*record); !read) return read;
    }
    if (records.cut()) return Unexpected(corrupt_document("the workbook records are cut short"));
    // Styles are matched with format codes only now, so a style may name a format whose record
    // comes after it.
    globals_.date_styles.reserve(globals_.xf_formats.size());
    for (const std::uint16_t id : globals_.xf_formats) {
      const auto code = globals_.formats.find(id);
      globals_.date_styles.push_back(
          is_date_format(id, code == globals_.formats.end() ? "" : code->second));
    }
    return {};
  }

  // Sheets are offered in the order of the workbook's list. An entry that is no worksheet, such as
  // a chart, is offered too, without cells, so indexes still match that list.
  Status read_sheets(SheetPick& pick) {
    for (std::size_t index = 0; index < globals_.sheets.size(); ++index) {
      const SheetEntry& entry = globals_.sheets[index];
      SheetCells cells;
      if (entry.worksheet) {
        if (auto read = read_sheet(entry.offset, cells); !read) return read;
      }
      // Counted in a statement of its own: the order in which call arguments are evaluated is
      // unspecified, so take() could otherwise run first.
      const std::size_t filled = cells.rows().filled_rows();
      pick.offer(entry.name, index, filled, cells.rows().take());
    }
    return {};
  }

 private:
  Status global(const BiffRecord& record) {
    BiffReader in(record);
    const BiffVersion version = globals_.version;
    switch (record.id) {
      // A password-protected workbook stops here with its own error, before later records are
      // parsed as if they were plain.
      case kFilePass:
        return Unexpected(encrypted());
      case kCodePage: {
        std::uint16_t number = 0;
        if (!in.u16(number)) return Unexpected(damaged(record.id));
        // Affects the strings decoded from here on; those already read keep their text.
        globals_.code_page.choose(number);
        return {};
      }
      case kFormat: {
        std::uint16_t id = 0;
        std::string code;
        // The character count before the text takes two bytes in BIFF8 and one in BIFF5.
        const std::size_t length_bytes = version == BiffVersion::Biff8 ? 2 : 1;
        if (!in.u16(id) || !in.string(version, length_bytes, globals_.code_page, 256, code)) {
          return Unexpected(damaged(record.id));
        }
        globals_.formats[id] = std::move(code);
        return {};
      }
      // Cells refer to a style by its position among these records, so each one must be kept, even
      // when its format is of no interest. The font is read just to get to the format behind it.
      case kXf: {
        std::uint16_t font = 0;
        std::uint16_t format = 0;
        if (!in.u16(font) || !in.u16(format)) return Unexpected(damaged(record.id));
        globals_.xf_formats.push_back(format);
        return {};
      }
      case kSst:
        return shared_strings(in, record.id);
      case kBoundSheet: {
        std::uint32_t offset = 0;
        std::uint8_t state = 0;
        std::uint8_t type = 0;
        std::string name;
        if (!in.u32(offset) || !in.u8(state) || !in.u8(type) ||
            !in.string(version, 1, globals_.code_page, 1024, name)) {
          return Unexpected(damaged(record.id));
        }
        globals_.sheets.push_back({std::move(name), offset, type == 0});
        return {};
      }
      default:
        return {};
    }
  }

  // The total is read only to reach the count of unique strings. A count larger than the data
  // holds ends the loop quietly; a cell that points past the strings read is refused later, in
  // cell().
  Status shared_strings(BiffReader& in, std::uint16_t id) {
    std::uint32_t total = 0;
    std::uint32_t unique = 0;
    if (globals_.version != BiffVersion::Biff8 || !in.u32(total) || !in.u32(unique)) {
      return Unexpected(damaged(id));
    }
    // Each string takes at least three bytes, whatever count the record claims.
    for (std::uint32_t i = 0; i < unique && in.remaining() >= 3; ++i) {
      std::string text;
      if (!in.string(BiffVersion::Biff8, 2, globals_.code_page, kCellReadBytes, text)) {
        return Unexpected(damaged(id));
      }
      globals_.strings.push_back(std::move(text));
    }
    return {};
  }

  // Reads the substream that starts at the given offset, which must open with a BOF record.
  Status read_sheet(std::uint32_t offset, SheetCells& cells) {
    BiffRecords records(stream_, offset);
    auto bof = records.next();
    if (!bof || bof->id != kBof) return Unexpected(corrupt_document("a sheet without records"));
    BiffReader header(*bof);
    std::uint16_t version = 0;
    std::uint16_t type = 0;
    if (!header.u16(version) || !header.u16(type)) return Unexpected(damaged(kBof));
    if (type != kWorksheetBof) return {};
    std::size_t depth = 1;  // charts inside the sheet bring records of their own
    std::optional<std::pair<std::uint16_t, std::uint16_t>> pending_string;
    while (auto record = records.next()) {
      if (record->id == kBof) {
        ++depth;
      } else if (record->id == kEof) {
        // The sheet's own BOF set the depth to 1. An embedded chart raises it to 2 and its EOF
        // brings it back to 1, so only the sheet's own EOF reaches 0.
        if (--depth == 0) break;
      } else if (depth == 1) {
        if (auto read = cell(*record, cells, pending_string); !read) return read;
      }
    }
    if (records.cut()) return Unexpected(corrupt_document("a sheet's records are cut short"));
    // The last row is still held at this point and would be lost without this flush.
    return cells.flush();
  }

  // One record of a worksheet. A formula whose result is text leaves its place in
  // `pending_string` for the STRING record that follows it.
  Status cell(const BiffRecord& record, SheetCells& cells,
              std::optional<std::pair<std::uint16_t, std::uint16_t>>& pending_string) {
    BiffReader in(record);
    const BiffVersion version = globals_.version;
    std::uint16_t row = 0;
    std::uint16_t column = 0;
    std::uint16_t xf = 0;
    // The prefix shared by most cell records. Its fields must be read in this order, and a failed
    // read stops the rest.
    const auto place = [&] { return in.u16(row) && in.u16(column) && in.u16(xf); };
    switch (record.id) {
      case kNumber: {
        double value = 0;
        if (!place() || !in.f64(value)) return Unexpected(damaged(record.id));
        return cells.put(row, column, globals_.number(xf, value));
      }
      case kRk: {
        std::uint32_t rk = 0;
        if (!place() || !in.u32(rk)) return Unexpected(damaged(record.id));
        return put_rk(cells, row, column, xf, rk);
      }
      case kMulRk: {
        if (!in.u16(row) || !in.u16(column)) return Unexpected(damaged(record.id));
        // Each entry takes six bytes, and the record closes with a two-byte last column. Three
        // cells leave 20, 14 and then 8 bytes before their reads; the 2 left over end the loop.
        for (; in.remaining() >= 8; ++column) {
          std::uint32_t rk = 0;
          if (!in.u16(xf) || !in.u32(rk)) return Unexpected(damaged(record.id));
          if (auto put = put_rk(cells, row, column, xf, rk); !put) return put;
        }
        return {};
      }
      case kLabel:
      case kRString: {
        std::string text;
        if (!place() || !in.string(version, 2, globals_.code_page, kCellReadBytes, text)) {
          return Unexpected(damaged(record.id));
        }
        return cells.put(row, column, std::move(text));
      }
      case kLabelSst: {
        std::uint32_t index = 0;
        if (!place() || !in.u32(index)) return Unexpected(damaged(record.id));
        if (index >= globals_.strings.size()) {
          return Unexpected(corrupt_document(fmt::format("no shared string {}", index)));
        }
        return cells.put(row, column, globals_.strings[index]);
      }
      case kBoolErr: {
        std::uint8_t value = 0;
        std::uint8_t error = 0;
        if (!place() || !in.u8(value) || !in.u8(error)) return Unexpected(damaged(record.id));
        // The second byte tells whether the first is an error code or a truth value. The code
        // itself is not kept.
        return cells.put(row, column, error != 0 ? CellValue(ErrorCell{}) : CellValue(value != 0));
      }
      case kFormula: {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        if (!place() || !in.u32(low) || !in.u32(high)) return Unexpected(damaged(record.id));
        return formula_result(cells, pending_string, row, column, xf, low, high);
      }
      case kString: {
        std::string text;
        if (!in.string(version, 2, globals_.code_page, kCellReadBytes, text)) {
          return Unexpected(damaged(record.id));
        }
        // A text that no formula is waiting for is dropped. The exchange below uses up the waiting
        // place, so one formula takes one text.
        if (!pending_string) return {};
        const auto [at_row, at_column] = *std::exchange(pending_string, std::nullopt);
        return cells.put(at_row, at_column, std::move(text));
      }
      default:
        return {};
    }
  }

  // A formula's cached result: a number, or in the top two bytes 0xFFFF and the kind of
  // result in the first byte.
  Status formula_result(SheetCells& cells,
                        std::optional<std::pair<std::uint16_t, std::uint16_t>>& pending_string,
                        std::uint16_t row, std::uint16_t column, std::uint16_t xf,
                        std::uint32_t low, std::uint32_t high) {
    // Forgets an earlier formula whose text never came, so that a later STRING record cannot land
    // in its cell.
    pending_string.reset();
    if ((high >> 16) != 0xFFFF) {
      // The low half comes first in the record: low 0 and high 0x40450000 make 42.0.
      const double value = std::bit_cast<double>(static_cast<std::uint64_t>(high) << 32 | low);
      return cells.put(row, column, globals_.number(xf, value));
    }
    switch (low & 0xFF) {
      case 0:  // text, in the STRING record that follows
        pending_string = std::pair{row, column};
        return {};
      case 1:
        // The truth value sits in the third byte: low 0x00010001 is kind 1 with value 1, so true.
        return cells.put(row, column, ((low >> 16) & 0xFF) != 0);
      case 2:
        return cells.put(row, column, ErrorCell{});
      default:  // an empty text
        return {};
    }
  }

  // An RK cell may hold an integer, but a date needs a double, so 45000 in a date style becomes
  // the serial 45000.0. rk_value returns no other kinds, which is why the plain std::get<double>
  // cannot throw.
  Status put_rk(SheetCells& cells, std::uint16_t row, std::uint16_t column, std::uint16_t xf,
                std::uint32_t rk) {
    CellValue value = rk_value(rk);
    if (globals_.is_date(xf)) {
      const double serial = std::holds_alternative<std::int64_t>(value)
                                ? static_cast<double>(std::get<std::int64_t>(value))
                                : std::get<double>(value);
      value = DateTimeCell{serial};
    }
    return cells.put(row, column, std::move(value));
  }

  std::string_view stream_;
  Globals globals_;
};

}  // namespace

// Finds the workbook stream and runs both passes over it. A failed lookup is an error, while a
// stream that is absent gives an empty result and lets the search go on.
Status read_xls_sheets(std::string_view bytes, SheetPick& pick) {
  auto file = CompoundFile::open(bytes);
  if (!file) return Unexpected(std::move(file.error()));
  // An OOXML package protected by a password travels inside a compound document.
  auto package = file->stream("EncryptedPackage");
  if (!package) return Unexpected(std::move(package.error()));
  if (*package) return Unexpected(encrypted());
  std::optional<std::string> workbook;
  // BIFF8 files name the stream "Workbook" and BIFF5 files "Book". When a file carries both, the
  // first is used.
  for (const std::string_view name : {"Workbook", "Book"}) {
    auto found = file->stream(name);
    if (!found) return Unexpected(std::move(found.error()));
    if (*found) {
      workbook = std::move(*found);
      break;
    }
  }
  if (!workbook) return Unexpected(corrupt_document("no workbook stream"));
  // The stream object only views the text, so `workbook` has to stay alive and unchanged until the
  // sheets are read.
  WorkbookStream stream(*workbook);
  if (auto read = stream.read_globals(); !read) return read;
  return stream.read_sheets(pick);
}

}  // namespace dubdesk
