/*
 * Turns worksheet XML into rows of typed cells while the XML events stream past. walk_package_part
 * drives SheetWalk: the start of a row or cell fixes a place, text events gather the raw
 * characters, and the closing "c" converts them and adds the result to rows. The row and column
 * counters carry over between elements, so events must come in document order. The handler methods
 * return nothing, so an error is left in the inherited failure member.
 */
#include "script/sheets/xlsx_sheet.hpp"

#include <charconv>
#include <string>
#include <utility>

#include "script/documents/xml_events.hpp"

namespace dubdesk {
namespace {

template <class Number>
bool parse_number(std::string_view text, Number& value) {
  // The whole text has to be a number, so "", " 7" and "12a" are refused. In the last case value
  // has already been overwritten with 12.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

struct CellPlace {
  std::uint64_t row = 0;     // 0-based
  std::uint64_t column = 0;  // 0-based
};

// "B12" as row 11, column 1. References past the largest sheet are still placed (they are
// never materialised), as long as they fit the counters.
std::optional<CellPlace> parse_reference(std::string_view reference) {
  std::size_t letters = 0;
  std::uint64_t column = 0;
  while (letters < reference.size() && reference[letters] >= 'A' && reference[letters] <= 'Z') {
    // Eight letters stay far below the 64-bit limit; a ninth is refused.
    if (letters == 8) return std::nullopt;
    // Base 26 with digits 1 to 26 and no zero: "AB" gives 1 * 26 + 2 = 28, so the 0-based column
    // is 27.
    column = column * 26 + static_cast<std::uint64_t>(reference[letters] - 'A' + 1);
    ++letters;
  }
  std::uint64_t row = 0;
  // Zero for either counter must be refused, or the subtraction below would wrap around. "B" fails
  // here too, since it has no digits to parse.
  if (letters == 0 || !parse_number(reference.substr(letters), row) || row == 0) {
    return std::nullopt;
  }
  return CellPlace{row - 1, column - 1};
}

class SheetWalk : public XmlHandler {
 public:
  explicit SheetWalk(const WorkbookContext& context) : context_(context) {}

  void start(std::string_view name, const XmlAttributes& attributes) override {
    if (name == "row") {
      begin_row(attributes);
    } else if (name == "c") {
      begin_cell(attributes);
    } else if (in_cell_ && name == "v") {
      in_value_ = true;
    } else if (in_cell_ && name == "t") {
      in_text_ = true;
    } else if (in_cell_ && name == "rPh") {
      ++phonetic_;
    }
  }

  void empty(std::string_view name, const XmlAttributes& attributes) override {
    if (name == "row") {
      begin_row(attributes);
    } else if (name == "c") {
      begin_cell(attributes);  // an empty cell still takes its place in the row
      // begin_cell has just opened the cell. Left open, it would claim a later "v" or "t" that
      // belongs to no cell.
      in_cell_ = false;
    }
  }

  void end(std::string_view name) override {
    // After a bad reference the cell was never opened, so its end adds nothing and the stored
    // failure stays.
    if (name == "c" && in_cell_) {
      end_cell();
    } else if (name == "v") {
      in_value_ = false;
    } else if (name == "t") {
      in_text_ = false;
    } else if (name == "rPh" && phonetic_ > 0) {
      --phonetic_;
    }
  }

  void text(std::string_view text) override {
    // Appending joins text that comes in pieces or from several "t" runs; text inside "rPh" is a
    // reading aid and is skipped.
    if (in_value_) {
      append_cell_text(value_, text);
    } else if (in_text_ && phonetic_ == 0) {
      append_cell_text(inline_text_, text);
    }
  }

  bool reads_cdata() const override { return true; }

  CellRows rows;

 private:
  void begin_row(const XmlAttributes& attributes) {
    std::uint64_t number = 0;
    // A missing, malformed or zero number puts the row after the previous one: r="5" sets row_ to
    // 4 and next_row_ to 5, so a following row without "r" gets index 5.
    if (const auto r = attributes.find("r"); r && parse_number(*r, number) && number > 0) {
      row_ = number - 1;
    } else {
      row_ = next_row_;
    }
    next_row_ = row_ + 1;
    next_column_ = 0;
  }

  void begin_cell(const XmlAttributes& attributes) {
    place_ = CellPlace{row_, next_column_};
    // A cell's own reference wins over both counters, its row included, but row_ is not changed by
    // it. Unlike a bad row number, a bad reference is an error.
    if (const auto reference = attributes.find("r")) {
      const auto parsed = parse_reference(*reference);
      if (!parsed) {
        failure = corrupt_document("bad cell reference " + std::string(reference->substr(0, 32)));
        return;
      }
      place_ = *parsed;
    }
    next_column_ = place_.column + 1;
    type_ = std::string(attributes.find("t").value_or("n"));
    style_ = 0;
    if (const auto s = attributes.find("s")) parse_number(*s, style_);
    value_.clear();
    inline_text_.clear();
    in_cell_ = true;
  }

  void end_cell() {
    in_cell_ = false;
    auto value = cell_value();
    if (!value) {
      failure = std::move(value.error());
      return;
    }
    if (auto added = rows.add(place_.row, place_.column, *value); !added) {
      failure = std::move(added.error());
    }
  }

  // The order of the tests matters. Text types come before the empty check, so an empty one gives
  // an empty text, whereas an empty number, boolean or shared string gives an EmptyCell.
  Result<CellValue> cell_value() const {
    if (type_ == "inlineStr") return CellValue(unescape_ooxml_text(inline_text_));
    if (type_ == "str") return CellValue(unescape_ooxml_text(value_));
    // A date cell of this type already holds its date as text, which is passed on as written.
    if (type_ == "d") return CellValue(value_);
    if (type_ == "e") return CellValue(ErrorCell{});
    if (value_.empty()) return CellValue(EmptyCell{});
    if (type_ == "b") return CellValue(value_ == "1" || value_ == "true");
    if (type_ == "s") {
      std::uint64_t index = 0;
      // No table, a malformed index and an index outside the table all end in the same error.
      const auto text =
          context_.strings && parse_number(value_, index) ? context_.strings->at(index) : std::nullopt;
      if (!text) return Unexpected(corrupt_document("no shared string " + value_.substr(0, 32)));
      return CellValue(std::string(*text));
    }
    if (type_ != "n") return Unexpected(corrupt_document("unknown cell type " + type_.substr(0, 32)));
    double number = 0;
    if (!parse_number(value_, number)) {
      return Unexpected(corrupt_document("not a number: " + value_.substr(0, 32)));
    }
    const auto* dates = context_.date_styles;
    // A style outside the list means a plain number. With styles {false, true}, 1.5 in style 1
    // becomes DateTimeCell{1.5}, in style 2 the number 1.5.
    if (dates && style_ < dates->size() && (*dates)[style_]) {
      return CellValue(DateTimeCell{number});
    }
    return CellValue(number);
  }

  const WorkbookContext& context_;
  std::uint64_t row_ = 0;
  std::uint64_t next_row_ = 0;
  std::uint64_t next_column_ = 0;
  CellPlace place_;
  std::string type_;
  std::uint64_t style_ = 0;
  std::string value_;
  std::string inline_text_;
  bool in_cell_ = false;
  bool in_value_ = false;
  bool in_text_ = false;
  // A count rather than a flag, so that nested "rPh" elements close in step.
  std::size_t phonetic_ = 0;
};

}  // namespace

Result<CellRows> read_xlsx_sheet(const DocumentZip& package, std::uint64_t part,
                                 const WorkbookContext& context) {
  SheetWalk walk(context);
  if (auto walked = walk_package_part(package, part, "a worksheet", walk); !walked) {
    return Unexpected(walked.error());
  }
  // A member of a local object is not moved implicitly on return; without std::move the rows would
  // be copied.
  return std::move(walk.rows);
}

}  // namespace dubdesk
