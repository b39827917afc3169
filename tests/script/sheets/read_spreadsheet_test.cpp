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
#include "script/sheets/zip_fixture.hpp"

namespace dubdesk {
namespace {

using testing::ods_bytes;
using testing::xlsx_bytes;
using testing::XlsxSheet;
using testing::zip_bytes;

std::string inline_cell(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

std::string text_rows(std::size_t count) {
  std::string rows;
  for (std::size_t i = 1; i <= count; ++i) {
    rows += "<row r=\"" + std::to_string(i) + "\">" + inline_cell("A" + std::to_string(i), "x") +
            "</row>";
  }
  return rows;
}

const std::string kStyles =
    "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"[h]:mm:ss\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"&quot;day&quot; 0.00\"/></numFmts>"
    "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
    "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
    "<xf numFmtId=\"165\"/></cellXfs></styleSheet>";

const std::string kOdsTable = "<table:table table:name=\"";

struct SheetCase {
  std::string label;
  std::string bytes;
  std::optional<ScriptRows> rows;  // none: refused with `code`
  ErrorCode code = ErrorCode::Internal;
  Json params = Json::object();
};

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

TEST(ReadSpreadsheet, OoxmlWorkbooks) {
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
  const std::string string_cell = "<table:table-cell office:value-type=\"string\"><text:p>";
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
  truncated.resize(600);
  const std::vector<SheetCase> cases = {
      {"sheets in name order; rows begin at the used range", testing::sheet_fixture("sheets.xls"),
       ScriptRows{{"Hello"}, {"2.5", "7"}, {"", "2023-01-01 18:00:00"}}},
      {"a far cell within the cell budget, beyond the 32 kept columns", testing::sheet_fixture("far.xls"),
       ScriptRows{{"near"}}},
      {"sheets claiming more cells than the budget", testing::sheet_fixture("wide.xls"), std::nullopt,
       ErrorCode::ScriptImportTooManyRows, Json{{"max", 5000}}},
      {"a truncated compound document", truncated, std::nullopt, ErrorCode::ScriptImportCorrupt},
  };
  for (const auto& c : cases) check(c);
}

TEST(ReadSpreadsheet, RefusesArchivesThatInflateTooFar) {
  // 65 MiB of blanks in one worksheet, and seven worksheets of 40 MiB: both stay small as
  // archives.
  const std::string huge(65u << 20, ' ');
  const std::string large(40u << 20, ' ');
  std::vector<XlsxSheet> repeated;
  for (int i = 0; i < 7; ++i) repeated.push_back({"S" + std::to_string(i), large});
  const std::vector<SheetCase> cases = {
      {"one oversized part", xlsx_bytes({{"S", huge}}), std::nullopt,
       ErrorCode::ScriptImportCorrupt},
      {"many large parts", xlsx_bytes(repeated), std::nullopt, ErrorCode::ScriptImportCorrupt},
  };
  for (const auto& c : cases) {
    EXPECT_LT(c.bytes.size(), 2u << 20) << c.label;
    check(c);
    EXPECT_NE(error_text(read_spreadsheet(c.bytes).error()).find("inflates beyond"),
              std::string::npos)
        << c.label;
  }
}

}  // namespace
}  // namespace dubdesk
