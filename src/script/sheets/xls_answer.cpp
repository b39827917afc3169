/*
 * Turns the outcome of reading a legacy workbook into a length-prefixed answer, and such an answer
 * back into rows or an error. The writer puts out what it is given without checking limits; the
 * parser checks each count, length and cell as it goes. Cursor holds the unread rest of the
 * answer, and its steps consume input only when they succeed, so a failed step leaves the next
 * form to be tried at the same place.
 */
#include "script/sheets/xls_answer.hpp"

#include <charconv>
#include <utility>

#include "core/utf8.hpp"
#include "core/utf8_text.hpp"
#include "script/documents/document_zip.hpp"
#include "script/sheets/sheet_rows.hpp"

namespace dubdesk {
namespace {

// A missing or non-string detail gives an empty text. Line breaks become spaces because
// last_line() accepts a single line end, at the very end of the answer.
std::string detail_of(const AppError& error) {
  std::string detail;
  if (const auto found = error.params.find("detail");
      found != error.params.end() && found->is_string()) {
    detail = found->get<std::string>();
  }
  for (char& c : detail) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return detail;
}

AppError malformed(std::string_view what) {
  return corrupt_document("the legacy workbook reader gave " + std::string(what));
}

// Reads the answer front to back; every step fails on anything but the exact form.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool at_end() const { return text_.empty(); }

  bool take(std::string_view literal) {
    if (!text_.starts_with(literal)) return false;
    text_.remove_prefix(literal.size());
    return true;
  }

  // Decimal digits up to a line end, the line end taken too.
  std::optional<std::size_t> number_line() {
    const std::size_t end = text_.find('\n');
    // At most nine digits are accepted, so the value fits std::size_t even where that has 32 bits.
    // An empty line and a missing line end are refused too.
    if (end == 0 || end == std::string_view::npos || end > 9) return std::nullopt;
    std::size_t value = 0;
    const auto [stop, failure] = std::from_chars(text_.data(), text_.data() + end, value);
    // The whole line must be digits: "12" gives 12, while "12 " and "-1" fail.
    if (failure != std::errc{} || stop != text_.data() + end) return std::nullopt;
    text_.remove_prefix(end + 1);
    return value;
  }

  std::optional<std::string_view> bytes(std::size_t count) {
    if (count > text_.size()) return std::nullopt;
    const std::string_view taken = text_.substr(0, count);
    text_.remove_prefix(count);
    return taken;
  }

  // The rest as one line: its text before the final line end.
  std::optional<std::string_view> last_line() {
    // The first line end has to be the last byte. A lone line end is valid and gives an empty
    // detail.
    if (text_.empty() || text_.find('\n') != text_.size() - 1) return std::nullopt;
    const std::string_view line = text_.substr(0, text_.size() - 1);
    text_ = {};
    return line;
  }

 private:
  std::string_view text_;
};

bool is_sheet_cell(std::string_view cell) {
  // The lossy conversion alters invalid UTF-8, so an unchanged result means that the bytes were
  // valid.
  return utf8_lossy(cell) == cell && char_count(cell) <= kCellChars;
}

Result<std::optional<ScriptRows>> parse_rows(Cursor& cursor) {
  const auto count = cursor.number_line();
  // The count is checked before the vector is sized, so an answer cannot demand more than 5000
  // rows up front.
  if (!count || *count > kSheetRows) return Unexpected(malformed("a bad row count"));
  ScriptRows rows(*count);
  for (ScriptRow& row : rows) {
    const auto cells = cursor.number_line();
    if (!cells || *cells > kSheetColumns) return Unexpected(malformed("a bad cell count"));
    row.reserve(*cells);
    for (std::size_t i = 0; i < *cells; ++i) {
      const auto length = cursor.number_line();
      // Nothing separates a cell from the next length. After "rows 1\n", the input "2\n1\na0\n"
      // gives two cells: "a", then an empty one whose length follows the "a" directly. A bad
      // length and too few remaining bytes both end in the error below.
      const auto cell = length ? cursor.bytes(*length) : std::nullopt;
      if (!cell) return Unexpected(malformed("a cut cell"));
      if (!is_sheet_cell(*cell)) return Unexpected(malformed("a cell beyond the sheet bounds"));
      row.emplace_back(*cell);
    }
  }
  if (!cursor.at_end()) return Unexpected(malformed("bytes after the rows"));
  return std::optional<ScriptRows>(std::move(rows));
}

}  // namespace

std::string xls_answer_text(const Result<std::optional<ScriptRows>>& outcome) {
  if (!outcome) {
    switch (outcome.error().code) {
      case ErrorCode::ScriptImportTooManyRows:
        return "error tooManyRows\n";
      case ErrorCode::ScriptImportCorrupt:
        return "error corrupt " + detail_of(outcome.error()) + "\n";
      default:
        return "error internal " + detail_of(outcome.error()) + "\n";
    }
  }
  if (!*outcome) return "none\n";
  std::string text = "rows " + std::to_string((*outcome)->size()) + "\n";
  for (const ScriptRow& row : **outcome) {
    text += std::to_string(row.size());
    text += '\n';
    for (const std::string& cell : row) {
      // The length is in bytes, not characters, and lets a cell hold line ends without any
      // escaping.
      text += std::to_string(cell.size());
      text += '\n';
      text += cell;
    }
  }
  return text;
}

Result<std::optional<ScriptRows>> parse_xls_answer(std::string_view answer) {
  Cursor cursor(answer);
  if (cursor.take("rows ")) return parse_rows(cursor);
  if (cursor.take("none\n")) {
    if (!cursor.at_end()) return Unexpected(malformed("bytes after its answer"));
    return std::optional<ScriptRows>();
  }
  if (cursor.take("error ")) {
    if (cursor.take("tooManyRows\n") && cursor.at_end()) return Unexpected(too_many_rows());
    if (cursor.take("corrupt ")) {
      if (const auto detail = cursor.last_line()) return Unexpected(corrupt_document(*detail));
    } else if (cursor.take("internal ")) {
      if (const auto detail = cursor.last_line()) return Unexpected(error_internal(*detail));
    }
  }
  // Also reached when a known error word is followed by a detail that is not exactly one line.
  return Unexpected(malformed("an answer of no known form"));
}

}  // namespace dubdesk
