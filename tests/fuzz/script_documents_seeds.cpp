// Writes the seed corpus of the document readers' fuzzers into <folder>/<reader>: small
// workbooks of each kind (the legacy ones copied from the fixtures folder given second),
// documents, screenplays and delimited texts.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "script/sheets/xls_fixture.hpp"
#include "script/sheets/zip_fixture.hpp"

namespace {

// Creates the folder with its parents and writes the seeds to seed0, seed1 and so on. It returns
// false at the first stream that reports a failure and leaves the earlier files in place; an empty
// list yields just the folder.
bool write(const std::filesystem::path& folder, const std::vector<std::string>& seeds) {
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(folder / ("seed" + std::to_string(i)), std::ios::binary);
    out << seeds[i];
    if (!out) return false;
  }
  return true;
}

// Reads the bytes through to the end of the stream. A file that cannot be opened gives an empty
// string, not an error, so a wrong fixtures folder shows up as an empty seed.
std::string read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  using namespace dubdesk::testing;
  if (argc != 3) {
    std::cerr << "usage: script_documents_seeds <folder> <xls fixtures folder>\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::filesystem::path fixtures = argv[2];
  // The fixtures folder must lie outside this one, since sheets.xls is read after the delete. The
  // subfolders are made again by write.
  std::filesystem::remove_all(folder);
  // Cell format 0 uses number format 0 and cell format 1 the custom format 164, hh:mm. Cell C1
  // below has s="1" and the value 0.5, half a day, so it stands for 12:00.
  const std::string styles =
      "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"hh:mm\"/></numFmts>"
      "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";
  // In the first workbook B1 leaves column A empty and its value 0 is an index into the shared
  // strings; the cell after C1 and the second row carry no position. The ODS table repeats a row
  // three times and its first cell twice, which makes three rows of three cells. In the Workbook
  // stream the shared string announces 4 characters but its record ends after "ab"; the continuing
  // record starts with a flag byte of its own and gives "c" and "d" as two bytes each.
  const std::vector<std::string> spreadsheets = {
      xlsx_bytes({{"A",
                   "<row r=\"1\"><c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\" s=\"1\"><v>0.5</v></c>"
                   "<c t=\"b\"><v>1</v></c></row><row><c t=\"inlineStr\"><is><t>x</t></is></c></row>"},
                  {"Chart", "", true}},
                 {"<r><t>shared</t></r>"}, styles),
      ods_bytes("<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"3\">"
                "<table:table-cell office:value-type=\"string\" table:number-columns-repeated=\"2\">"
                "<text:p>a<text:s text:c=\"2\"/>b</text:p></table:table-cell><table:table-cell "
                "office:value-type=\"float\" office:value=\"2.5\"/></table:table-row></table:table>"),
      read(fixtures / "sheets.xls"),
      // Legacy records xlwt does not write: shared strings cut by a CONTINUE, a formula
      // with its text result, numbers packed in one record, and an Excel 95 workbook.
      compound_document({{"Workbook",
                          biff_stream(Biff::Eight,
                                      biff_record(0x00E0, std::string(4, '\0')) +
                                          biff_record(0x00FC, u32_bytes(1) + u32_bytes(1) +
                                                                  u16_bytes(4) + '\0' + "ab") +
                                          biff_record(0x003C, std::string("\1") + u16_bytes('c') +
                                                                  u16_bytes('d')),
                                      {{biff8_text("S", true),
                                        cell_record(0x00FD, 0, 0, 0, u32_bytes(0)) +
                                            cell_record(0x0006, 1, 0, 0,
                                                        std::string(6, '\0') + u16_bytes(0xFFFF) +
                                                            std::string(8, '\0')) +
                                            biff_record(0x0207, biff8_text("result")) +
                                            biff_record(0x00BD, u16_bytes(2) + u16_bytes(0) +
                                                                    u16_bytes(0) + u32_bytes(6) +
                                                                    u16_bytes(0) + u32_bytes(9) +
                                                                    u16_bytes(1))}})}}),
      compound_document({{"Book", biff_stream(Biff::Five, biff_record(0x0042, u16_bytes(1251)),
                                              {{biff5_text("S", true),
                                                cell_record(0x0204, 0, 0, 0, biff5_text("\xCF\xF0")) +
                                                    cell_record(0x00D6, 1, 0, 0,
                                                                biff5_text("rich") + '\0')}})}}),
  };
  // The table's first row has two cells and its second a single empty one, so row widths differ. A
  // paragraph follows outside the table, and the break and the tab stand at the end of their runs.
  const std::vector<std::string> documents = {zip_bytes(
      {{"word/document.xml",
        "<?xml version=\"1.0\" standalone=\"yes\"?><w:document xmlns:w=\"w\"><w:body><w:tbl><w:tr>"
        "<w:tc><w:p><w:r><w:t>a&amp;</w:t><w:br/></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>b"
        "</w:t></w:r></w:p></w:tc></w:tr><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p><w:r>"
        "<w:t>ANNA: hi</w:t><w:tab/></w:r></w:p></w:body></w:document>"}})};
  // The title page paragraph sits inside TitlePage and has no Type, unlike the three that make up
  // the speech.
  const std::vector<std::string> screenplays = {
      "<?xml version=\"1.0\"?><FinalDraft><Content><TitlePage><Paragraph><Text>t</Text>"
      "</Paragraph></TitlePage><Paragraph Type=\"Character\"><Text>ANNA (O.S.)</Text></Paragraph>"
      "<Paragraph Type=\"Parenthetical\"><Text>(soft)</Text></Paragraph><Paragraph "
      "Type=\"Dialogue\"><Text>Hi &amp; bye</Text></Paragraph></Content></FinalDraft>"};
  // The first text has both a semicolon and a comma in its first line, and a doubled quote that
  // stands for one, as in q"x. The second has no quotes, so the delimited fuzzer runs its
  // join-back check on it; the third opens a quote that is not closed.
  const std::vector<std::string> texts = {"a;b,c\n\"q\"\"x\";y\n", "a\tb\nc\td", "x,\"open\n"};
  // The chain stops at the first folder that fails, so the later ones are not written.
  const bool ok = write(folder / "spreadsheet", spreadsheets) && write(folder / "docx", documents) &&
                  write(folder / "fdx", screenplays) && write(folder / "delimited", texts);
  if (!ok) {
    std::cerr << "cannot write " << folder << "\n";
    return 1;
  }
  return 0;
}
