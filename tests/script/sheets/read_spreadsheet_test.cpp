// Workbooks of each kind made here (the legacy ones by fixtures/make_xls.py) read into the
// rows of their fullest sheet, and the refusals of bad or oversized ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "script/sheets/read_spreadsheet.hpp"
#include "script/sheets/xls_fixture.hpp"
#include "script/sheets/zip_fixture.hpp"

namespace dubdesk {
namespace {

using testing::ods_bytes;
using testing::xlsx_bytes;
using testing::XlsxSheet;
using testing::zip_bytes;

// Checks the spreadsheet reader on OOXML, OpenDocument and legacy Excel workbooks. Most are put
// together in memory from XML fragments or binary records, and a few come from fixture files. The
// cases pass through check(), which reads the bytes and compares either the rows or the error;
// tests that need more than that look at the error themselves. Across the formats the cases hold
// the reader to the same rules: one sheet is chosen by its rows with text, 32 columns are kept,
// and empty rows are left out.
std::string inline_cell(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Each row holds one text cell, so the count is also the number of text rows that the sheet choice
// and the row limit see. Row references start at 1.
std::string text_rows(std::size_t count) {
  std::string rows;
  for (std::size_t i = 1; i <= count; ++i) {
    rows += "<row r=\"" + std::to_string(i) + "\">" + inline_cell("A" + std::to_string(i), "x") +
            "</row>";
  }
  return rows;
}

// A cell's s attribute is an index into cellXfs: 1 is the built-in date 14, 2 the custom time 164,
// 3 the custom number 165. The xf under cellStyleXfs must not be counted, or every index would
// shift by one and s="1" would find the general style. Format 165 has the letters of "day" only
// inside quotes, so it is no date and the value 2 stays "2".
const std::string kStyles =
    "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"[h]:mm:ss\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"&quot;day&quot; 0.00\"/></numFmts>"
    "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
    "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
    "<xf numFmtId=\"165\"/></cellXfs></styleSheet>";

// Left open after the opening quote of the name: each case adds the name, the rest of the tag and
// the closing tag.
const std::string kOdsTable = "<table:table table:name=\"";

// A case that expects rows leaves code and params at their defaults, as check() reads those only
// for a refusal.
struct SheetCase {
  std::string label;
  std::string bytes;
  std::optional<ScriptRows> rows;  // none: refused with `code`
  ErrorCode code = ErrorCode::Internal;
  Json params = Json::object();
};

// A failed assertion leaves only this function, so the caller's loop goes on with its other cases.
// Params are compared only when a case gives some.
void check(const SheetCase& c) {
  const auto read = read_spreadsheet(c.bytes);
  if (c.rows) {
    ASSERT_TRUE(read) << c.label << ": " << error_text(read.error());
    EXPECT_EQ(*read, *c.rows) << c.label;
  } else {
    ASSERT_FALSE(read) << c.label;
    EXPECT_EQ(read.error().code, c.code) << c.label << ": " << error_text(read.error());
    if (!c.params.empty()) EXPECT_EQ(read.error().params, c.params) << c.label;
  }
}

// References place a cell, not its order in the file: G4 comes after H4 in the XML and still lands
// in the seventh column. AG is column 26 + 7 = 33, one past the 32 that are kept. Row 2 holds only
// blanks and row 3 is missing, so row 4 becomes the second row of the result. H4 is an error and
// shows nothing.
TEST(ReadSpreadsheet, OoxmlWorkbooks) {
  // In escaped text _x005F_ stands for an underscore, so _x005F_x000D_ ends as the literal _x000D_
  // and must not be resolved a second time; _xZZ_ is no escape and stays. An empty cell without a
  // reference still takes up its column. The far row 1048576 follows directly after the first,
  // since the gap is never filled with rows. 5000 rows of text are the most that is accepted.
  const std::vector<SheetCase> cases = {
      {"cells keep their sheet columns; AG and blank cells are left out",
       xlsx_bytes({{"S",
                    "<row r=\"1\">" + inline_cell("C1", "Hello") + inline_cell("AG1", "far") +
                        "</row><row r=\"2\">" + inline_cell("A2", "   ") +
                        "</row><row r=\"4\"><c r=\"D4\" t=\"s\"><v>0</v></c><c r=\"E4\"><v>2.5</v>"
                        "</c><c r=\"F4\" t=\"b\"><v>1</v></c><c r=\"H4\" t=\"e\"><v>#DIV/0!</v>"
                        "</c><c r=\"G4\" t=\"str\"><f>A1</f><v>calc</v></c></row>"}},
                  {"<r><t>Ri</t></r><r><t>ch</t></r><rPh><t>ignored</t></rPh>"}),
       ScriptRows{{"", "", "Hello"}, {"", "", "", "Rich", "2.5", "true", "calc"}}},
      {"date styles show the time of day",
       xlsx_bytes({{"S",
                    "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45000.75</v></c><c r=\"B1\" s=\"2\">"
                    "<v>0.999999999</v></c><c r=\"C1\" s=\"3\"><v>2</v></c><c r=\"D1\">"
                    "<v>1E15</v></c><c r=\"E1\" t=\"d\"><v>2024-05-06T07:08:09</v></c></row>"}},
                  {}, kStyles),
       ScriptRows{{"18:00:00.000", "24:00:00.000", "2", "1000000000000000", "2024-05-06T07:08:09"}}},
      {"CDATA sections are text; escaped characters are resolved",
       xlsx_bytes({{"S",
                    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is>"
                    "<t><![CDATA[in <line>]]></t></is></c><c r=\"C1\" t=\"s\"><v>1</v></c>"
                    "<c r=\"D1\" t=\"str\"><f>A1</f><v>x_x0009_y</v></c></row>"}},
                  {"<t><![CDATA[Hi & <you>]]></t>", "<t>a_x000D_b_x005F_x000D_ _x00e9_ _xZZ_</t>"}),
       ScriptRows{{"Hi & <you>", "in <line>", "a\rb_x000D_ \u00e9 _xZZ_", "x\ty"}}},
      {"cells and rows without references follow their neighbours",
       xlsx_bytes({{"S",
                    "<row><c t=\"inlineStr\"><is><t>a</t></is></c><c/><c t=\"inlineStr\"><is>"
                    "<t>b</t></is></c></row><row><c t=\"str\"><v>c</v></c></row>"}}),
       ScriptRows{{"a", "", "b"}, {"c"}}},
      {"a far cell costs nothing",
       xlsx_bytes({{"S", "<row r=\"1\">" + inline_cell("A1", "near") + inline_cell("XFD1", "x") +
                             "</row><row r=\"1048576\">" + inline_cell("B1048576", "last") +
                             "</row>"}}),
       ScriptRows{{"near"}, {"", "last"}}},
      {"the sheet with more text rows wins",
       xlsx_bytes({{"One", text_rows(3)}, {"Two", text_rows(2)}}), ScriptRows{{"x"}, {"x"}, {"x"}}},
      {"equal counts give the later sheet",
       xlsx_bytes({{"One", "<row r=\"1\">" + inline_cell("A1", "first") + "</row>"},
                   {"Two", "<row r=\"1\">" + inline_cell("A1", "second") + "</row>"}}),
       ScriptRows{{"second"}}},
      {"a chart sheet is a sheet without rows", xlsx_bytes({{"Chart", "", true}}), ScriptRows{}},
      {"5000 text rows are read", xlsx_bytes({{"S", text_rows(5000)}}),
       ScriptRows(5000, ScriptRow{"x"})},
      {"5001 text rows are refused", xlsx_bytes({{"S", text_rows(5001)}}), std::nullopt,
       ErrorCode::ScriptImportTooManyRows, Json{{"max", 5000}}},
      {"a workbook without sheets", xlsx_bytes({}), std::nullopt, ErrorCode::ScriptImportEmpty},
      {"malformed worksheet XML", xlsx_bytes({{"S", "<row><c>"}}), std::nullopt,
       ErrorCode::ScriptImportCorrupt},
      {"a missing shared string",
       xlsx_bytes({{"S", "<row><c t=\"s\"><v>3</v></c></row>"}}, {"<t>only</t>"}), std::nullopt,
       ErrorCode::ScriptImportCorrupt},
      {"bytes of no workbook kind", "just some text", std::nullopt, ErrorCode::ScriptImportCorrupt},
      {"an archive without a workbook", zip_bytes({{"readme.txt", "hi"}}), std::nullopt,
       ErrorCode::ScriptImportCorrupt},
      {"a damaged archive", "PK\x03\x04 but nothing more", std::nullopt,
       ErrorCode::ScriptImportCorrupt},
  };
  for (const auto& c : cases) check(c);
}

TEST(ReadSpreadsheet, OpenDocumentSpreadsheets) {
  // Leaves the paragraph and the cell open, so each case adds its text and both closing tags.
  const std::string string_cell = "<table:table-cell office:value-type=\"string\"><text:p>";
  // Unlike in OOXML, columns are counted from the first used one, so the two repeated empty cells
  // vanish and "x" comes first. Repeats have to be handled as counts: a thousand million empty
  // rows add nothing, a number repeated as often fills 32 cells, and 5001 repeats of a text row
  // break the limit just as written rows do. Table "b" stands first in the file but comes last by
  // name, so it wins the tie.
  const std::vector<SheetCase> cases = {
      {"rows begin at the used range and every value kind reads",
       ods_bytes(kOdsTable + "T\"><table:table-row><table:table-cell "
                 "table:number-columns-repeated=\"2\"/>" +
                 string_cell + "x</text:p></table:table-cell></table:table-row>"
                 "<table:table-row><table:table-cell table:number-columns-repeated=\"2\"/>"
                 "<table:table-cell office:value-type=\"float\" office:value=\"2.5\"/>"
                 "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"false\"/>"
                 "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-02\"/>"
                 "<table:table-cell office:value-type=\"time\" office:time-value=\"PT01H02M03S\"/>"
                 "</table:table-row></table:table>"),
       ScriptRows{{"x"}, {"2.5", "false", "2024-01-02", "PT01H02M03S"}}},
      {"paragraphs, spaces and notes of a cell",
       ods_bytes(kOdsTable + "T\"><table:table-row>" + string_cell +
                 "one<text:s text:c=\"3\"/>a</text:p><text:p>two</text:p><office:annotation>"
                 "<text:p>note</text:p></office:annotation></table:table-cell>"
                 "</table:table-row></table:table>"),
       ScriptRows{{"one   a\ntwo"}}},
      {"huge repeats of empty rows and cells are never expanded",
       ods_bytes(kOdsTable + "T\"><table:table-row table:number-rows-repeated=\"1000000000\">"
                 "<table:table-cell table:number-columns-repeated=\"1000000000\"/>"
                 "</table:table-row><table:table-row>" + string_cell +
                 "a</text:p></table:table-cell><table:table-cell "
                 "table:number-columns-repeated=\"1000000000\"/>" + string_cell +
                 "beyond</text:p></table:table-cell></table:table-row></table:table>"),
       ScriptRows{{"a"}}},
      {"a repeated text cell fills the 32 kept columns only",
       ods_bytes(kOdsTable + "T\"><table:table-row><table:table-cell office:value-type=\"float\""
                 " office:value=\"1\" table:number-columns-repeated=\"1000000000\"/>"
                 "</table:table-row></table:table>"),
       ScriptRows{ScriptRow(32, "1")}},
      {"a text row repeated past 5000 rows is refused",
       ods_bytes(kOdsTable + "T\"><table:table-row table:number-rows-repeated=\"5001\">" +
                 string_cell + "a</text:p></table:table-cell></table:table-row></table:table>"),
       std::nullopt, ErrorCode::ScriptImportTooManyRows, Json{{"max", 5000}}},
      {"sheets come in name order: on equal counts the greater name wins",
       ods_bytes(kOdsTable + "b\"><table:table-row>" + string_cell +
                 "from b</text:p></table:table-cell></table:table-row></table:table>" + kOdsTable +
                 "a\"><table:table-row>" + string_cell +
                 "from a</text:p></table:table-cell></table:table-row></table:table>"),
       ScriptRows{{"from b"}}},
      {"a spreadsheet without tables", ods_bytes(""), std::nullopt, ErrorCode::ScriptImportEmpty},
      {"malformed content", ods_bytes("<table:table>"), std::nullopt,
       ErrorCode::ScriptImportCorrupt},
  };
  for (const auto& c : cases) check(c);
}

TEST(ReadSpreadsheet, LegacyWorkbooks) {
  std::string truncated = testing::sheet_fixture("sheets.xls");
  // Keeps the 512-byte header of the compound document and 88 bytes after it, so the file is still
  // recognised by its start but its sectors are gone.
  truncated.resize(600);
  // In the first case the empty cell before 18:00:00.000 shows that a row keeps its columns within
  // the used range.
  const std::vector<SheetCase> cases = {
      {"sheets in name order; rows begin at the used range; dates show the time of day",
       testing::sheet_fixture("sheets.xls"), ScriptRows{{"Hello"}, {"2.5", "7"}, {"", "18:00:00.000"}}},
      {"a far cell beyond the 32 kept columns", testing::sheet_fixture("far.xls"),
       ScriptRows{{"near"}}},
      {"sheets whose far cells claim the largest range cost nothing", testing::sheet_fixture("wide.xls"),
       ScriptRows{{"a"}}},
      {"a truncated compound document", truncated, std::nullopt, ErrorCode::ScriptImportCorrupt},
  };
  for (const auto& c : cases) check(c);
}

using testing::Biff;
using testing::biff5_text;
using testing::biff8_text;
using testing::biff8_wide_text;
using testing::biff_record;
using testing::biff_stream;
using testing::cell_record;
using testing::compound_document;
using testing::f64_bytes;
using testing::u16_bytes;
using testing::u32_bytes;

constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kLabel = 0x0204;
// A formula whose result is text does not hold that text itself. It is in a record of this kind
// directly after the formula, so the order of the two matters.
constexpr std::uint16_t kString = 0x0207;

// The stream's name depends on the version: the Excel 95 test passes "Book" in place of the
// default.
std::string workbook(const std::string& stream, const std::string& name = "Workbook") {
  return compound_document({{name, stream}});
}

// A formula cell's record with its cached result (8 bytes) and an empty expression.
std::string formula(std::uint16_t row, std::uint16_t column, std::uint16_t xf,
                    const std::string& result) {
  // The result fills bytes 6 to 13 of the record, after row, column and style. The eight zero
  // bytes that follow end with the expression's length, here 0.
  return cell_record(kFormula, row, column, xf, result + std::string(8, '\0'));
}

// A result that is no number: its kind, its value, then the 0xFFFF mark.
std::string special_result(std::uint8_t kind, std::uint8_t value = 0) {
  // special_result(1, 1) gives 01 00 01 00 00 00 FF FF. The last two bytes tell it from a
  // floating-point number; in these tests kind 0 is a text, 1 a boolean, 2 an error and 3 an empty
  // result.
  return std::string{static_cast<char>(kind), '\0', static_cast<char>(value), '\0', '\0', '\0'} +
         u16_bytes(0xFFFF);
}

// Cell styles: 0 general, 1 a built-in date, 2 a custom time format.
const std::string kBiff8Styles = biff_record(0x041E, u16_bytes(164) + biff8_text("hh:mm")) +
                                 biff_record(0x00E0, u16_bytes(0) + u16_bytes(0)) +
                                 biff_record(0x00E0, u16_bytes(0) + u16_bytes(14)) +
                                 biff_record(0x00E0, u16_bytes(0) + u16_bytes(164));

std::string rk_integer(std::int32_t value) {
  // The low two bits are flags and the number sits above them: 7 becomes 7 * 4 + 2 = 30, where bit
  // 1 marks an integer. The cast comes before the shift so that negative values are shifted as
  // unsigned bits.
  return u32_bytes(static_cast<std::uint32_t>(value) << 2 | 2);
}

// The second shared string announces 11 characters: five of one byte are in the first record, and
// six of two bytes follow in the next, whose first byte 1 sets the new width. The run and phonetic
// data must be skipped by their stated sizes, or the next string would be read from the wrong
// place.
TEST(ReadSpreadsheet, LegacyCellsGiveTheirValuesAndCachedResults) {
  // Shared strings: one cut by a CONTINUE record that goes on in two-byte characters, one
  // with rich-text runs, one with phonetic data after its characters.
  const std::string shared =
      biff_record(0x00FC, u32_bytes(4) + u32_bytes(4) + biff8_text("Role") +
                              u16_bytes(11) + '\0' + "Hello") +
      biff_record(0x003C, std::string("\1") + u16_bytes(' ') + u16_bytes('w') + u16_bytes('o') +
                              u16_bytes('r') + u16_bytes('l') + u16_bytes('d') +
                              u16_bytes(4) + '\x08' + u16_bytes(1) + "Rich" + u32_bytes(0) +
                              u16_bytes(3) + '\x04' + u32_bytes(6) + "Ext" + std::string(6, 'p'));
  // Grid row 0 takes the shared strings by index, row 1 holds formula results and row 2 plain
  // values. In the 0x0205 records the second byte tells an error from a boolean, so 07 01 shows
  // nothing. The 0x00BD record packs columns 4 and 5 into one; its second number has both flag
  // bits set, the lower of which divides by 100, so 12345 reads as 123.45.
  const std::string formulas =
      cell_record(0x00FD, 0, 0, 0, u32_bytes(0)) + cell_record(0x00FD, 0, 1, 0, u32_bytes(1)) +
      cell_record(0x00FD, 0, 2, 0, u32_bytes(2)) + cell_record(0x00FD, 0, 3, 0, u32_bytes(3)) +
      formula(1, 0, 0, special_result(0)) + biff_record(kString, biff8_text("ANNA")) +
      formula(1, 1, 0, f64_bytes(2.5)) + formula(1, 2, 0, special_result(1, 1)) +
      formula(1, 3, 0, special_result(1, 0)) + formula(1, 4, 0, special_result(2, 7)) +
      formula(1, 5, 0, special_result(3)) + formula(1, 6, 2, f64_bytes(0.75)) +
      formula(1, 7, 0, special_result(0)) +
      biff_record(kString, biff8_wide_text(u"\u041e\u043b\u0435\u043d\u0430")) +
      cell_record(0x0205, 2, 0, 0, std::string{'\1', '\0'}) +
      cell_record(0x0205, 2, 1, 0, std::string{'\0', '\0'}) +
      cell_record(0x0205, 2, 2, 0, std::string{'\x07', '\1'}) +
      cell_record(0x027E, 2, 3, 0, rk_integer(7)) +
      biff_record(0x00BD, u16_bytes(2) + u16_bytes(4) + u16_bytes(0) + rk_integer(-49380) +
                              u16_bytes(0) + u32_bytes(static_cast<std::uint32_t>(12345) << 2 | 3) +
                              u16_bytes(5)) +
      cell_record(0x0203, 2, 6, 0, f64_bytes(1e15)) +
      cell_record(0x0203, 2, 7, 1, f64_bytes(45000.75));
  // One row of text, fewer than on either sheet of formulas it is paired with, but later in name
  // order. It would be chosen if formula results did not count as text rows.
  const std::string notes = cell_record(kLabel, 0, 0, 0, biff8_text("note"));
  // The two empty cells in the middle are the error and the empty result; they stay because filled
  // cells follow them.
  const ScriptRows rows = {
      {"Role", "Hello world", "Rich", "Ext"},
      {"ANNA", "2.5", "true", "false", "", "", "18:00:00.000", "\u041e\u043b\u0435\u043d\u0430"},
      {"true", "false", "", "7", "-49380", "123.45", "1000000000000000", "18:00:00.000"}};
  const std::vector<SheetCase> cases = {
      {"every value kind, formula results among them",
       workbook(biff_stream(Biff::Eight, kBiff8Styles + shared,
                            {{biff8_text("Formulas", true), formulas}, {biff8_text("Notes", true), notes}})),
       rows},
      {"a sheet of formulas holds its rows of text in the sheet choice",
       workbook(biff_stream(Biff::Eight, kBiff8Styles,
                            {{biff8_text("B", true), formula(0, 0, 0, f64_bytes(1)) +
                                                         formula(1, 0, 0, special_result(1, 1))},
                             {biff8_text("C", true), notes}})),
       ScriptRows{{"1"}, {"true"}}},
  };
  for (const auto& c : cases) check(c);
}

// These texts are single bytes whose meaning depends on the code page in the 0x0042 record, so
// both the label and the sheet name need it. The second style refers to the custom format h:mm,
// which makes the formula result 0.5 show as 12:00:00.000.
TEST(ReadSpreadsheet, Excel95WorkbooksReadInTheirCodePage) {
  // Cyrillic in Windows-1251: "Привіт" as a label, "Лист" as the sheet's name.
  const std::string globals = biff_record(0x0042, u16_bytes(1251)) +
                              biff_record(0x041E, u16_bytes(164) + biff5_text("h:mm", true)) +
                              biff_record(0x00E0, u16_bytes(0) + u16_bytes(0)) +
                              biff_record(0x00E0, u16_bytes(0) + u16_bytes(164));
  // The cells begin in column 1, and the expected rows have no empty cell in front because columns
  // are counted from the used range. The three bytes after "Rich text" describe its formatting and
  // must not become part of the text.
  const std::string records =
      cell_record(kLabel, 0, 1, 0, biff5_text("General")) +
      cell_record(kLabel, 0, 2, 0, biff5_text("Number")) +
      cell_record(kLabel, 1, 1, 0, biff5_text("\xCF\xF0\xE8\xE2\xB3\xF2")) +
      cell_record(0x00D6, 1, 2, 0, biff5_text("Rich text") + std::string{'\1', '\0', '\0'}) +
      formula(2, 1, 0, special_result(0)) + biff_record(kString, biff5_text("Done")) +
      formula(2, 2, 1, f64_bytes(0.5)) + cell_record(0x0205, 2, 3, 0, std::string{'\0', '\0'});
  // The sheet "A" has no records, so the one with text is chosen.
  const std::string book = biff_stream(Biff::Five, globals,
                                       {{biff5_text("\xCB\xE8\xF1\xF2", true), records},
                                        {biff5_text("A", true), ""}});
  check({"Excel 95 texts, rich text, formulas and booleans", workbook(book, "Book"),
         ScriptRows{{"General", "Number"},
                    {"\u041f\u0440\u0438\u0432\u0456\u0442", "Rich text"},
                    {"Done", "12:00:00.000", "false"}}});
}

// Compares the code and, where a case gives one, a part of the detail, so that two kinds of damage
// under the same code can be told apart.
TEST(ReadSpreadsheet, LegacyRefusalsNameTheirCause) {
  const std::string sheet = cell_record(kLabel, 0, 0, 0, biff8_text("x"));
  // Marks the workbook as protected. The case puts a record of FF bytes after it, and the answer
  // must still be that the workbook is encrypted, not that it is damaged.
  const std::string filepass = biff_record(0x002F, u16_bytes(1) + std::string(52, '\x5A'));
  struct Case {
    std::string label;
    std::string bytes;
    std::string code;
    std::string detail;  // a part of the detail, when there is one
  };
  // A protected OOXML package is no ZIP archive but a compound document, so it is recognised by
  // its two stream names. The damaged label has two bytes, too few for even its row, column and
  // style. The old workbook ends after its first record, whose version is enough to refuse it.
  const std::vector<Case> cases = {
      {"a workbook protected by a password",
       workbook(biff_stream(Biff::Eight, filepass + biff_record(0x0200, std::string(14, '\xFF')),
                            {{biff8_text("S", true), sheet}})),
       "scriptImport.encrypted", ""},
      {"an OOXML package protected by a password",
       compound_document({{"EncryptionInfo", std::string(64, '\1')}, {"EncryptedPackage", "x"}}),
       "scriptImport.encrypted", ""},
      {"a damaged cell record",
       workbook(biff_stream(Biff::Eight, "", {{biff8_text("S", true), biff_record(kLabel, "ab")}})),
       "scriptImport.corrupt", "damaged record 0x0204"},
      {"a workbook of an older version",
       workbook(biff_record(0x0809, u16_bytes(0x0400) + u16_bytes(5))),
       "scriptImport.corrupt", "version 0x0400"},
      {"a compound document without a workbook", compound_document({{"Other", "x"}}),
       "scriptImport.corrupt", "no workbook stream"},
  };
  for (const auto& c : cases) {
    const auto read = read_spreadsheet(c.bytes);
    ASSERT_FALSE(read) << c.label;
    const Json error = serialize_app_error(read.error());
    EXPECT_EQ(error["code"], c.code) << c.label << ": " << error.dump();
    // An empty detail means that only the code is compared.
    if (!c.detail.empty()) {
      EXPECT_NE(error_text(read.error()).find(c.detail), std::string::npos) << c.label << ": " << error.dump();
    }
  }
}

TEST(ReadSpreadsheet, RefusesArchivesThatInflateTooFar) {
  // 65 MiB of blanks in one worksheet, and seven worksheets of 40 MiB: both stay small as
  // archives.
  const std::string huge(65u << 20, ' ');
  // Smaller than the single part above, but seven of them make 280 MiB, so this case is about the
  // sum over the parts.
  const std::string large(40u << 20, ' ');
  std::vector<XlsxSheet> repeated;
  for (int i = 0; i < 7; ++i) repeated.push_back({"S" + std::to_string(i), large});
  const std::vector<SheetCase> cases = {
      {"one oversized part", xlsx_bytes({{"S", huge}}), std::nullopt,
       ErrorCode::ScriptImportCorrupt},
      {"many large parts", xlsx_bytes(repeated), std::nullopt, ErrorCode::ScriptImportCorrupt},
  };
  for (const auto& c : cases) {
    // The archives must stay under 2 MiB, which shows that the refusal comes from the inflated
    // size and not from the size of the file.
    EXPECT_LT(c.bytes.size(), 2u << 20) << c.label;
    check(c);
    // ScriptImportCorrupt also covers broken archives, so the text of the error has to show that
    // the size limit was the cause. check() does not hand its result back, hence the second read.
    EXPECT_NE(error_text(read_spreadsheet(c.bytes).error()).find("inflates beyond"),
              std::string::npos)
        << c.label;
  }
}

}  // namespace
}  // namespace dubdesk
