/*
 * Walks the XML of an OpenDocument spreadsheet in one pass and offers the rows of each top-level
 * table to a SheetPick. Start events open a table, row, cell or paragraph and reset the state
 * below it; the matching end hands the result one level up. Cells become runs, a row's runs go to
 * RangeRows, and the finished sheet goes to the pick. Row and column numbers come solely from
 * summing repeat counts, so each element has to advance its counter even when it stores nothing.
 */
#include "script/sheets/ods_reader.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "core/utf8_text.hpp"
#include "script/documents/xml_events.hpp"
#include "script/script_text.hpp"
#include "script/sheets/xlsx_parts.hpp"

namespace dubdesk {
namespace {

// A repeat count; a missing or unreadable one is 1.
std::uint64_t repeat_of(const XmlAttributes& attributes, std::string_view name) {
  // Text that is not wholly decimal digits falls back to 1: "3" gives 3, while "3x", "-1" and a
  // number too large for 64 bits give 1. Zero is kept, and such a row or cell takes up no place.
  const std::string_view text = attributes.exact(name).value_or("1");
  std::uint64_t count = 1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size()) return 1;
  return std::min<std::uint64_t>(count, std::uint64_t{1} << 32);
}

class ContentWalk : public XmlHandler {
 public:
  explicit ContentWalk(SheetPick& pick) : pick_(pick) {}

  void start(std::string_view name, const XmlAttributes& attributes) override {
    if (name == "table") {
      // A table nested in a cell only raises the depth. Its rows and cells are then passed over,
      // so they cannot disturb the outer table's counters.
      if (++table_depth_ == 1) begin_table(attributes);
      return;
    }
    if (table_depth_ != 1) return;
    if (name == "table-row") {
      begin_row(attributes);
    } else if (name == "table-cell" || name == "covered-table-cell") {
      begin_cell(attributes);
    } else if (name == "annotation") {
      // Paragraphs inside a note change paragraph_depth_ neither here nor in end(), which keeps
      // the note out of the cell's text and the depth balanced.
      ++annotation_depth_;
    } else if (name == "p" && in_cell_ && annotation_depth_ == 0) {
      begin_paragraph();
      ++paragraph_depth_;
    }
  }

  void empty(std::string_view name, const XmlAttributes& attributes) override {
    if (name == "table") {
      // A self-closing table is still offered, without rows, and takes a position. Opening and
      // closing happen together, so the depth stays as it is.
      if (table_depth_ == 0) {
        begin_table(attributes);
        end_table();
      }
      return;
    }
    if (table_depth_ != 1) return;
    if (name == "table-row") {
      row_ += repeat_of(attributes, "table:number-rows-repeated");
    } else if (name == "table-cell" || name == "covered-table-cell") {
      begin_cell(attributes);
      end_cell();
    } else if (!in_paragraph()) {
      // An empty paragraph still counts as a line: "a", an empty one and "b" give "a\n\nb".
      if (name == "p" && in_cell_ && annotation_depth_ == 0) begin_paragraph();
    } else if (name == "s") {
      // The count is capped before the string is built, so a huge claimed number of spaces cannot
      // allocate more than one cell may hold.
      const std::uint64_t spaces = std::min<std::uint64_t>(
          repeat_of(attributes, "text:c"), kCellReadBytes);
      append_cell_text(text_, std::string(spaces, ' '));
    } else if (name == "tab") {
      append_cell_text(text_, "\t");
    } else if (name == "line-break") {
      append_cell_text(text_, "\n");
    }
  }

  void end(std::string_view name) override {
    if (name == "table") {
      // The sheet is handed over before the depth drops; the second test keeps the unsigned depth
      // from wrapping below zero.
      if (table_depth_ == 1) end_table();
      if (table_depth_ > 0) --table_depth_;
      return;
    }
    if (table_depth_ != 1) return;
    if (name == "table-row") {
      end_row();
    } else if ((name == "table-cell" || name == "covered-table-cell") && in_cell_) {
      end_cell();
    } else if (name == "annotation" && annotation_depth_ > 0) {
      --annotation_depth_;
    } else if (name == "p" && in_paragraph()) {
      --paragraph_depth_;
    }
  }

  void text(std::string_view text) override {
    if (in_paragraph()) append_cell_text(text_, text);
  }

 private:
  bool in_paragraph() const { return in_cell_ && paragraph_depth_ > 0 && annotation_depth_ == 0; }

  void begin_table(const XmlAttributes& attributes) {
    // A fresh object is needed because take() empties the rows but leaves the column window and
    // the row counts behind.
    sheet_ = RangeRows();
    name_ = std::string(attributes.exact("table:name").value_or(""));
    row_ = 0;
  }

  void end_table() {
    const std::size_t filled = sheet_.filled_rows();
    pick_.offer(std::move(name_), position_++, filled, sheet_.take());
  }

  void begin_row(const XmlAttributes& attributes) {
    row_repeat_ = repeat_of(attributes, "table:number-rows-repeated");
    runs_.clear();
    column_ = 0;
  }

  void end_row() {
    far_blank_ = false;
    far_text_ = false;
    if (!runs_.empty()) {
      if (auto added = sheet_.add_rows(row_, row_repeat_, runs_); !added) {
        failure = std::move(added.error());
      }
    }
    // Advances whether or not anything was stored: a row at 7 repeated 3 times puts the next one
    // at 10.
    row_ += row_repeat_;
    runs_.clear();
  }

  void begin_cell(const XmlAttributes& attributes) {
    in_cell_ = true;
    paragraph_depth_ = 0;
    paragraphs_ = 0;
    text_.clear();
    column_repeat_ = repeat_of(attributes, "table:number-columns-repeated");
    const std::string_view type = attributes.exact("office:value-type").value_or("");
    value_ = EmptyCell{};
    text_typed_ = false;
    // The error mark is tested first so that it wins over the ordinary value type. A cell with
    // neither mark nor known type stays empty, even if it has paragraphs.
    if (attributes.exact("calcext:value-type").value_or("") == "error") {
      value_ = ErrorCell{};
    } else if (type == "float" || type == "percentage" || type == "currency") {
      const std::string_view number = attributes.exact("office:value").value_or("");
      double value = 0;
      const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
      if (error != std::errc() || end != number.data() + number.size()) {
        failure = corrupt_document("not a number: " + std::string(number.substr(0, 32)));
      }
      value_ = value;
    } else if (type == "date") {
      value_ = std::string(attributes.exact("office:date-value").value_or(""));
    } else if (type == "time") {
      value_ = std::string(attributes.exact("office:time-value").value_or(""));
    } else if (type == "boolean") {
      value_ = attributes.exact("office:boolean-value").value_or("") == "true";
    } else if (type == "string") {
      if (const auto text = attributes.exact("office:string-value")) {
        value_ = std::string(*text);
      } else {
        // Paragraph text is used only when no attribute gives the string; end_cell() then moves it
        // into the value.
        text_typed_ = true;
      }
    }
  }

  void begin_paragraph() {
    if (paragraphs_++ > 0) append_cell_text(text_, "\n");
  }

  // Cells 32 columns or more right of the row's first stored cell never reach the grid;
  // of those only one with text and one of blanks are kept, for the row's counts.
  bool keep_run() {
    // Runs arrive from left to right, so the front one is the row's leftmost. With it at column 2,
    // columns up to 33 pass and those from 34 on are tested below.
    if (runs_.empty() || column_ < runs_.front().column + kSheetColumns) return true;
    const std::string text = cell_text(value_);
    if (text.empty()) return false;
    bool& seen = is_blank(first_chars(text, kCellChars)) ? far_blank_ : far_text_;
    return !std::exchange(seen, true);
  }

  void end_cell() {
    in_cell_ = false;
    if (text_typed_) value_ = std::move(text_);
    if (!std::holds_alternative<EmptyCell>(value_) && keep_run()) {
      runs_.push_back(CellRun{column_, column_repeat_, std::move(value_)});
    }
    // Empty and covered cells advance the column too, or the cells to their right would shift
    // left.
    column_ += column_repeat_;
    text_.clear();
  }

  SheetPick& pick_;
  std::size_t table_depth_ = 0;
  std::size_t position_ = 0;
  RangeRows sheet_;
  std::string name_;
  std::uint64_t row_ = 0;
  std::uint64_t row_repeat_ = 1;
  std::vector<CellRun> runs_;
  bool far_blank_ = false;
  bool far_text_ = false;
  std::uint64_t column_ = 0;
  std::uint64_t column_repeat_ = 1;
  bool in_cell_ = false;
  CellValue value_;
  bool text_typed_ = false;
  std::string text_;
  std::size_t paragraph_depth_ = 0;
  std::size_t paragraphs_ = 0;
  std::size_t annotation_depth_ = 0;
};

}  // namespace

Status read_ods_tables(const DocumentZip& package, std::uint64_t content_part, SheetPick& pick) {
  ContentWalk walk(pick);
  return walk_package_part(package, content_part, "content.xml", walk);
}

}  // namespace dubdesk
