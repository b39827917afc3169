/*
 * Tidies imported rows into a rectangular grid. Cells are cleaned and shortened first, then rows
 * without text are dropped, and columns that are empty in the remaining rows go last. Too many
 * rows or none at all is an error.
 */
#include "script/script_grid.hpp"

#include <string>

#include "core/utf8_text.hpp"
#include "script/script_text.hpp"

namespace dubdesk {
namespace {

constexpr std::size_t kMaxCells = 32;
constexpr std::size_t kMaxCellChars = 4000;
constexpr std::size_t kMaxRows = 5000;

}  // namespace

Result<ScriptRows> finish_grid(ScriptRows rows) {
  ScriptRows kept;
  kept.reserve(rows.size());
  for (auto& row : rows) {
    // The cut comes before the emptiness test, so a row whose text starts after cell 32 counts as
    // empty.
    if (row.size() > kMaxCells) row.resize(kMaxCells);
    bool filled = false;
    for (auto& cell : row) {
      // A NUL is never text: files that hold one (a stray byte, text of another encoding)
      // must not carry it into the grid.
      std::erase(cell, '\0');
      cell = collapse_spaces(cell);
      cell.resize(first_chars(cell, kMaxCellChars).size());
      filled = filled || !cell.empty();
    }
    if (filled) kept.push_back(std::move(row));
  }
  if (kept.size() > kMaxRows) {
    return Unexpected(
        error_new(ErrorCode::ScriptImportTooManyRows).with_number("max", kMaxRows));
  }
  if (kept.empty()) return Unexpected(error_new(ErrorCode::ScriptImportEmpty));

  std::size_t width = 0;
  for (const auto& row : kept) width = std::max(width, row.size());
  std::vector<std::size_t> columns;
  for (std::size_t column = 0; column < width; ++column) {
    for (const auto& row : kept) {
      if (column < row.size() && !row[column].empty()) {
        columns.push_back(column);
        break;
      }
    }
  }
  // Short rows are padded here: with columns 0 and 2 kept, the row {"a"} becomes {"a", ""}.
  for (auto& row : kept) {
    ScriptRow rebuilt;
    rebuilt.reserve(columns.size());
    for (std::size_t column : columns) {
      rebuilt.push_back(column < row.size() ? std::move(row[column]) : std::string());
    }
    row = std::move(rebuilt);
  }
  return kept;
}

}  // namespace dubdesk
