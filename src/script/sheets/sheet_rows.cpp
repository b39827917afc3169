/*
 * Collects cell text under fixed limits and keeps the best sheet. CellRows places cells by their
 * own column, while RangeRows keeps a 32-column window that can only move left as cells further
 * left turn up. Both drop blank text and fail once the row or byte limit is passed. A finished
 * collection is emptied with take() and handed to SheetPick, which holds on to one sheet at a
 * time.
 */
#include "script/sheets/sheet_rows.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "core/utf8_text.hpp"
#include "script/script_text.hpp"

namespace dubdesk {
namespace {

// Repeated rows are counted without being walked; the count stops far beyond any use.
constexpr std::size_t kFilledCap = std::size_t{1} << 40;

}  // namespace

void append_cell_text(std::string& cell, std::string_view more) {
  if (cell.size() >= kCellReadBytes) return;
  // The cut at 16004 bytes may split a UTF-8 character, but only one beyond the first 4000, which
  // need at most 16000 bytes.
  cell.append(more.substr(0, kCellReadBytes - cell.size()));
}

AppError too_many_rows() {
  return error_new(ErrorCode::ScriptImportTooManyRows).with_number("max", kSheetRows);
}

Status CellRows::add(std::uint64_t row, std::uint64_t column, const CellValue& value) {
  if (column >= kSheetColumns) return {};
  std::string text = cell_text(value);
  text.resize(first_chars(text, kCellChars).size());
  if (is_blank(text)) return {};
  bytes_ += text.size();
  if (bytes_ > kSheetTextBytes) return Unexpected(too_many_rows());
  auto found = rows_.find(row);
  if (found == rows_.end()) {
    // Tested only for a row not seen before, so a full sheet still accepts more cells in its
    // existing rows.
    if (rows_.size() >= kSheetRows) return Unexpected(too_many_rows());
    found = rows_.emplace(row, ScriptRow()).first;
  }
  ScriptRow& cells = found->second;
  // Columns skipped on the way become empty strings: a first cell at column 3 makes four slots.
  if (cells.size() < column + 1) cells.resize(column + 1);
  cells[column] = std::move(text);
  return {};
}

ScriptRows CellRows::take() {
  ScriptRows out;
  out.reserve(rows_.size());
  for (auto& [number, cells] : rows_) out.push_back(std::move(cells));
  rows_.clear();
  return out;
}

void RangeRows::move_window(std::uint64_t first_column) {
  // Moves only to the left. With the window at 10 to 41, a cell at column 4 changes it to 4 to 35;
  // cells in 36 to 41 are erased and their bytes given back.
  if (first_column_ && *first_column_ <= first_column) return;
  first_column_ = first_column;
  const std::uint64_t end = first_column + kSheetColumns;
  for (auto row = rows_.begin(); row != rows_.end();) {
    auto& cells = row->second;
    for (auto cell = cells.lower_bound(end); cell != cells.end();) {
      bytes_ -= cell->second.size();
      cell = cells.erase(cell);
    }
    row = cells.empty() ? rows_.erase(row) : std::next(row);
  }
}

Status RangeRows::add_rows(std::uint64_t first_row, std::uint64_t count,
                          const std::vector<CellRun>& runs) {
  if (count == 0) return {};
  bool filled = false;
  bool text = false;
  std::vector<std::pair<const CellRun*, std::string>> stored;
  for (const auto& run : runs) {
    if (run.count == 0 || std::holds_alternative<EmptyCell>(run.value)) continue;
    // Every run moves the window before any is stored, so the end computed below holds for the
    // whole call.
    move_window(run.column);
    std::string cell = cell_text(run.value);
    cell.resize(first_chars(cell, kCellChars).size());
    filled = filled || !cell.empty();
    if (is_blank(cell)) continue;
    text = true;
    stored.emplace_back(&run, std::move(cell));
  }
  if (filled) filled_rows_ += std::min<std::uint64_t>(count, kFilledCap - filled_rows_);
  if (!text) return {};
  // Subtracting instead of adding keeps a huge count from overflowing, and text_rows_ never
  // exceeds the limit. After 4990 rows a count of 10 passes and 11 fails.
  if (count > kSheetRows - text_rows_) return Unexpected(too_many_rows());
  text_rows_ += count;
  const std::uint64_t end = *first_column_ + kSheetColumns;
  for (auto& [run, cell] : stored) {
    // Every stored run starts inside or right of the window.
    if (run->column >= end) continue;
    // Compares before adding, so column + count cannot overflow. With end at 36, a run at column
    // 30 stops at 33 for a count of 3 and at 36 for 1000.
    const std::uint64_t stop = run->count >= end - run->column ? end : run->column + run->count;
    for (std::uint64_t row = first_row; row - first_row < count; ++row) {
      for (std::uint64_t column = run->column; column < stop; ++column) {
        std::string& slot = rows_[row][column];
        // Whatever the slot held is subtracted first, so overlapping runs are not counted twice.
        bytes_ -= slot.size();
        bytes_ += cell.size();
        if (bytes_ > kSheetTextBytes) return Unexpected(too_many_rows());
        slot = cell;
      }
    }
  }
  return {};
}

ScriptRows RangeRows::take() {
  ScriptRows out;
  out.reserve(rows_.size());
  for (auto& [number, cells] : rows_) {
    ScriptRow& row = out.emplace_back();
    for (auto& [column, text] : cells) {
      // Columns come in ascending order, so each resize only grows the row. With the window at 4,
      // cells at 4 and 7 land at 0 and 3 with empty strings between.
      row.resize(column - *first_column_ + 1);
      row.back() = std::move(text);
    }
  }
  rows_.clear();
  return out;
}

void SheetPick::offer(std::string order_name, std::size_t position, std::size_t filled_rows,
                      ScriptRows rows) {
  if (best_ && std::tie(filled_rows, order_name, position) <
                   std::tie(best_->filled, best_->name, best_->position)) {
    return;
  }
  best_ = Entry{std::move(order_name), position, filled_rows, std::move(rows)};
}

std::optional<ScriptRows> SheetPick::take() {
  if (!best_) return std::nullopt;
  // Moves the rows out while best_ stays set, so call it once, after the last offer.
  return std::move(best_->rows);
}

}  // namespace dubdesk
