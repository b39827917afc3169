#pragma once
// The bounded collection of one sheet's rows and the choice of the sheet to import.
// Whatever range a sheet claims, only non-blank cells of 32 columns are kept, each cut to
// 4000 characters, from at most 5000 rows and with at most 16 MiB of text; empty rows and
// columns are never materialised.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "script/script_grid.hpp"
#include "script/sheets/cell_value.hpp"

namespace dubdesk {

inline constexpr std::uint64_t kSheetColumns = 32;
inline constexpr std::size_t kCellChars = 4000;
inline constexpr std::size_t kSheetRows = 5000;
inline constexpr std::uint64_t kSheetTextBytes = 16ull << 20;

// Bytes of one cell's text that always hold its first 4000 characters whole.
inline constexpr std::size_t kCellReadBytes = 4 * kCellChars + 4;

// Appends to a cell's text being read, ignoring whatever lies beyond kCellReadBytes.
void append_cell_text(std::string& cell, std::string_view more);

// "scriptImport.tooManyRows" with "max" 5000.
AppError too_many_rows();

// An OOXML worksheet, cell by cell: columns keep their place in the sheet (column A is
// index 0), cells from the 33rd column on are ignored.
class CellRows {
 public:
  Status add(std::uint64_t row, std::uint64_t column, const CellValue& value);
  std::size_t filled_rows() const { return rows_.size(); }
  ScriptRows take();

 private:
  std::map<std::uint64_t, ScriptRow> rows_;
  std::uint64_t bytes_ = 0;
};

// `count` equal cells from `column` on.
struct CellRun {
  std::uint64_t column = 0;
  std::uint64_t count = 1;
  CellValue value;
};

// A sheet given as its used range, row by row: rows begin at the range's first column (the
// leftmost stored cell of the whole sheet), so only 32 columns from there are kept.
class RangeRows {
 public:
  // `count` equal rows from `first_row` on, given as their stored cells in any order;
  // empty values are not stored cells.
  Status add_rows(std::uint64_t first_row, std::uint64_t count, const std::vector<CellRun>& runs);
  std::size_t filled_rows() const { return filled_rows_; }
  ScriptRows take();

 private:
  void move_window(std::uint64_t first_column);

  std::optional<std::uint64_t> first_column_;
  std::map<std::uint64_t, std::map<std::uint64_t, std::string>> rows_;
  std::uint64_t bytes_ = 0;
  std::size_t text_rows_ = 0;
  std::size_t filled_rows_ = 0;
};

// Keeps the sheet with the most rows holding a non-empty cell; on equal counts the one
// that comes later in the order (name, position) — workbooks that order sheets by position
// give every sheet the same name.
class SheetPick {
 public:
  void offer(std::string order_name, std::size_t position, std::size_t filled_rows,
             ScriptRows rows);
  // None when no sheet was offered.
  std::optional<ScriptRows> take();

 private:
  struct Entry {
    std::string name;
    std::size_t position = 0;
    std::size_t filled = 0;
    ScriptRows rows;
  };
  std::optional<Entry> best_;
};

}  // namespace dubdesk
