// Word documents made here: which table or which paragraphs become the rows, how their
// text is gathered, and the refusals.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "script/documents/read_docx.hpp"
#include "script/sheets/zip_fixture.hpp"

namespace dubdesk {
namespace {

using testing::zip_bytes;

// Builds small Word archives in memory and checks which rows read_docx makes of them. The helpers
// nest: a paragraph goes into a cell, cells into a table, and the body text into the document part
// of a zip. Generated texts end in their row or line number, so a dropped, repeated or reordered
// row shows up in the comparison. The tests cover the choice between table and paragraphs, then
// how text is gathered inside a cell, then the error codes for input that can't be read.
std::string docx(const std::string& body) {
  return zip_bytes(
      {{"[Content_Types].xml", "<Types/>"},
       {"word/document.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
            body + "</w:body></w:document>"}});
}

// The text goes in unescaped, so a caller can pass entities or raw bytes, and has to escape markup
// itself.
std::string p(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

std::string cell(const std::string& content) { return "<w:tc>" + content + "</w:tc>"; }

// A table of `rows` rows, each of the given cell texts.
std::string table(std::size_t rows, const std::vector<std::string>& cells) {
  // Two rows of {"t", "r"} hold t0, r0 and then t1, r1.
  std::string out = "<w:tbl>";
  for (std::size_t r = 0; r < rows; ++r) {
    out += "<w:tr>";
    for (const auto& text : cells) out += cell(p(text + std::to_string(r)));
    out += "</w:tr>";
  }
  return out + "</w:tbl>";
}

std::string speeches(std::size_t count, const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += p(names[i % names.size()] + ": line " + std::to_string(i));
  return out;
}

// The rows expected from table() with the same arguments; the numbering of the two must stay in
// step.
ScriptRows table_rows(std::size_t rows, const std::vector<std::string>& cells) {
  ScriptRows out;
  for (std::size_t r = 0; r < rows; ++r) {
    ScriptRow& row = out.emplace_back();
    for (const auto& text : cells) row.push_back(text + std::to_string(r));
  }
  return out;
}

// The tests that expect success dereference rows without a check, so each of their cases has to
// set it.
struct DocxCase {
  std::string label;
  std::string bytes;
  std::optional<ScriptRows> rows;  // none: refused with `code`
  ErrorCode code = ErrorCode::Internal;
};

TEST(ReadDocx, ChoosesTheTableOrTheParagraphs) {
  // The choice goes by counting. A table needs at least two rows, more than single cells, and more
  // rows with text than the paragraphs have lines; blank ones count on neither side. Three rows
  // against a, b and c lose, while three against a, a blank and b win by 3 to 2. Between equal
  // tables the later one is taken. Paragraphs get a header row made up to suit them: Role and
  // Text, Start and Text, or Text alone.
  const std::vector<DocxCase> cases = {
      {"a table outnumbering the labelled paragraphs",
       docx(table(40, {"t", "r"}) + speeches(10, {"ANNA", "BORIS"})), table_rows(40, {"t", "r"})},
      {"repeating speakers outnumbering the table",
       docx(table(3, {"t", "r"}) + speeches(4, {"Anna", "Boris"})),
       ScriptRows{{"Role", "Text"},
                  {"Anna", "line 0"},
                  {"Boris", "line 1"},
                  {"Anna", "line 2"},
                  {"Boris", "line 3"}}},
      {"a table of one row is no table",
       docx(table(1, {"t", "r"}) + p("First") + p("Second")),
       ScriptRows{{"Text"}, {"First"}, {"Second"}}},
      {"a table of single cells is no table", docx(table(5, {"only"}) + p("Outside")),
       ScriptRows{{"Text"}, {"Outside"}}},
      {"an empty table does not beat timecoded paragraphs",
       docx("<w:tbl><w:tr>" + cell("<w:p/>") + cell("<w:p/>") + "</w:tr><w:tr>" + cell("<w:p/>") +
            cell("<w:p/>") + "</w:tr></w:tbl>" + p("00:00:01:00 One") + p("00:00:02:00 Two") +
            p("00:00:03:00 Three") + p("00:00:04:00 Four") + p("00:00:05:00 Five") +
            p("00:00:06:00 Six")),
       ScriptRows{{"Start", "Text"},
                  {"00:00:01:00", "One"},
                  {"00:00:02:00", "Two"},
                  {"00:00:03:00", "Three"},
                  {"00:00:04:00", "Four"},
                  {"00:00:05:00", "Five"},
                  {"00:00:06:00", "Six"}}},
      {"a short table does not beat more unlabelled dialogue lines",
       docx(table(2, {"Title", "Value"}) + p("") + p("Line one.") + p("Line two.") +
            p("Line three.")),
       ScriptRows{{"Text"}, {"Line one."}, {"Line two."}, {"Line three."}}},
      {"a table with as many text rows as the paragraphs' lines does not win",
       docx(table(3, {"t", "r"}) + p("a") + p("b") + p("c")),
       ScriptRows{{"Text"}, {"a"}, {"b"}, {"c"}}},
      {"a table with one text row more than the paragraphs' lines wins",
       docx(table(3, {"t", "r"}) + p("a") + p("") + p("b")), table_rows(3, {"t", "r"})},
      {"the later of two equal tables",
       docx(table(30, {"a", "b"}) + table(30, {"c", "d"})), table_rows(30, {"c", "d"})},
  };
  for (const auto& c : cases) {
    const auto read = read_docx(c.bytes);
    ASSERT_TRUE(read) << c.label << ": " << error_text(read.error());
    EXPECT_EQ(*read, *c.rows) << c.label;
  }
}

TEST(ReadDocx, GathersTextOfRunsCellsAndBreaks) {
  // A table of one row is not taken as a table, so each case adds this second row to have its
  // first row read as cells.
  const std::string second_row = "<w:tr>" + cell(p("x")) + cell(p("y")) + "</w:tr>";
  auto one_table = [&](const std::string& first_row) {
    return docx("<w:tbl><w:tr>" + first_row + "</w:tr>" + second_row + "</w:tbl>");
  };
  // In the third case the break becomes a space, the tab stays a tab, &#x41; becomes A, and the
  // unknown entity and the deleted run leave nothing. The last case has no w: prefix on its
  // elements and is still read, so the prefix is not required. Its second row has one cell and
  // comes back with one: rows are not padded to equal width here.
  const std::vector<DocxCase> cases = {
      {"paragraphs of a cell join with a space; blank ones add nothing",
       one_table(cell(p("one") + p("  ") + "<w:p/>" + p("two")) + cell(p("b"))),
       ScriptRows{{"one two", "b"}, {"x", "y"}}},
      {"a nested table's text joins the enclosing cell",
       one_table(cell(p("outer") + "<w:tbl><w:tr>" + cell(p("in1")) + cell(p("in2")) +
                      "</w:tr></w:tbl>") +
                 cell(p("b"))),
       ScriptRows{{"outer in1 in2", "b"}, {"x", "y"}}},
      {"breaks, tabs, entities and deleted text",
       one_table(cell("<w:p><w:r><w:t>a</w:t><w:br/><w:t>b&amp;c&#x41;&unknown;</w:t><w:tab/>"
                      "<w:t xml:space=\"preserve\">d</w:t></w:r><w:del><w:r><w:delText>gone"
                      "</w:delText></w:r></w:del></w:p>") +
                 cell(p("b"))),
       ScriptRows{{"a b&cA\td", "b"}, {"x", "y"}}},
      {"declared entities are not expanded and nothing outside is loaded",
       zip_bytes({{"word/document.xml",
                   "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY big \"EXPANDED\"><!ENTITY ext "
                   "SYSTEM \"file:///etc/hostname\">]><d><tbl><tr><tc><p><t>a&big;&ext;</t></p>"
                   "</tc><tc><p><t>b</t></p></tc></tr><tr><tc><p><t>c</t></p></tc></tr></tbl></d>"}}),
       ScriptRows{{"a", "b"}, {"c"}}},
  };
  for (const auto& c : cases) {
    const auto read = read_docx(c.bytes);
    ASSERT_TRUE(read) << c.label << ": " << error_text(read.error());
    EXPECT_EQ(*read, *c.rows) << c.label;
  }
}

TEST(ReadDocx, Refusals) {
  // An archive that can't be opened or lacks word/document.xml is not a Word document; one whose
  // document part is there but can't be parsed is corrupt. The byte E9 opens a longer UTF-8
  // sequence, which the following tag cuts short.
  const std::vector<DocxCase> cases = {
      {"not an archive", "plain text", std::nullopt, ErrorCode::ScriptImportNotDocx},
      {"no document part", zip_bytes({{"word/other.xml", "<x/>"}}), std::nullopt,
       ErrorCode::ScriptImportNotDocx},
      {"malformed XML", docx("<w:p><w:r>"), std::nullopt, ErrorCode::ScriptImportCorrupt},
      {"not UTF-8", docx(p("caf\xE9")), std::nullopt, ErrorCode::ScriptImportCorrupt},
  };
  for (const auto& c : cases) {
    const auto read = read_docx(c.bytes);
    ASSERT_FALSE(read) << c.label;
    EXPECT_EQ(read.error().code, c.code) << c.label;
    // Only corrupt files carry a detail, and only its presence is checked, so the wording of the
    // message may change.
    if (c.code == ErrorCode::ScriptImportCorrupt) {
      EXPECT_TRUE(read.error().params.contains("detail")) << c.label;
    }
  }
}

}  // namespace
}  // namespace dubdesk
