// One script file's name and bytes into the preview: reader by extension, decoding, grid.
#include <gtest/gtest.h>

#include <zip.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "script/script_grid.hpp"

namespace dubdesk {
namespace {

// A ZIP archive in memory holding one entry.
std::string zip_with(const std::string& entry, const std::string& content) {
  // libzip reports failures of the source and open calls through this structure, which has to be
  // initialised before its first use.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  // zip_close gives up the archive's reference to the source. The extra reference taken here keeps
  // the buffer alive so that the finished bytes can be read back from it; zip_source_free at the
  // end releases it.
  zip_source_keep(source);
  // An empty buffer is no valid archive, so ZIP_TRUNCATE tells libzip to start a new one instead
  // of reading what is there.
  zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
  // The last argument 0 leaves the content with the caller: libzip neither copies nor frees it, so
  // it must stay valid until zip_close has written the entry.
  zip_source_t* file = zip_source_buffer(archive, content.data(), content.size(), 0);
  zip_file_add(archive, entry.c_str(), file, ZIP_FL_OVERWRITE);
  // The archive is written into the source only here, so the bytes can't be read any earlier.
  zip_close(archive);
  zip_source_open(source);
  // Seeking to the end and asking for the position gives the size; the second seek goes back so
  // that the read starts at the first byte.
  zip_source_seek(source, 0, SEEK_END);
  const auto size = static_cast<std::size_t>(zip_source_tell(source));
  zip_source_seek(source, 0, SEEK_SET);
  std::string bytes(size, '\0');
  zip_source_read(source, bytes.data(), size);
  zip_source_close(source);
  zip_source_free(source);
  return bytes;
}

Json preview_or_error(std::string_view name, std::string_view bytes,
                      EncodingChoice choice = EncodingChoice::Automatic) {
  // Turns both outcomes into JSON, so a test can compare a preview or a refusal with one expected
  // text.
  auto preview = import_script(name, bytes, choice);
  return preview ? script_preview_json(*preview) : serialize_app_error(preview.error());
}

TEST(ImportScript, ReaderIsChosenByExtension) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string format;  // empty: refused with scriptImport.format
    ScriptRows rows;
  };
  const std::string srt = "1\n00:00:01,000 --> 00:00:02,000\nHi\n";
  const std::string ass =
      "[Events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,Hi\n";
  const std::string fdx =
      "<FinalDraft><Content><Paragraph Type=\"Character\"><Text>ANNA</Text></Paragraph>"
      "<Paragraph Type=\"Dialogue\"><Text>Hi</Text></Paragraph></Content></FinalDraft>";
  // All the subtitle formats must give these same rows. The ASS time 0:00:01.00 therefore comes
  // out in the SRT form 00:00:01,000.
  const ScriptRows srt_rows = {{"Start", "End", "Text"}, {"00:00:01,000", "00:00:02,000", "Hi"}};
  // Only the part after the last dot of the file name counts, in either case of letters. "..srt"
  // has the extension srt, while ".srt" is a name without one, and a dot in a folder name does not
  // help "notes". The blank in "script.srt " belongs to the extension and makes it unknown. The
  // format names the reader, not the extension: ssa reports ass, and tsv reports csv but splits at
  // tabs, so "a,b" stays one cell.
  const std::vector<Case> cases = {
      {"Scene.SRT", srt, "srt", srt_rows},
      {"dir/cue.vtt", "WEBVTT\n\n" + srt, "vtt", srt_rows},
      {"a.ass", ass, "ass", srt_rows},
      {"a.SsA", ass, "ass", srt_rows},
      {"lines.csv", "a;b,c\n1;2,3\n", "csv", {{"a", "b,c"}, {"1", "2,3"}}},
      {"lines.tsv", "a,b\tc\n", "csv", {{"a,b", "c"}}},
      {"notes.txt", "ANNA: Hi\nthere", "txt", {{"Role", "Text"}, {"ANNA", "Hi there"}}},
      {"play.fdx", fdx, "fdx", {{"Role", "Text"}, {"ANNA", "Hi"}}},
      {"..srt", srt, "srt", srt_rows},
      {"notes", srt, "", {}},
      {".srt", srt, "", {}},
      {"script.doc", srt, "", {}},
      {"script.srt ", srt, "", {}},
      {"script.", srt, "", {}},
      {"..", srt, "", {}},
      {"folder.srt/notes", srt, "", {}},
  };
  for (const auto& c : cases) {
    auto preview = import_script(c.name, c.bytes, EncodingChoice::Automatic);
    if (c.format.empty()) {
      ASSERT_FALSE(preview) << c.name;
      EXPECT_EQ(serialize_app_error(preview.error()).dump(),
                R"({"code":"scriptImport.format","params":)"
                R"({"formats":"SRT, VTT, ASS, SSA, CSV, TSV, TXT, XLSX, XLSM, XLS, ODS, DOCX, FDX"}})")
          << c.name;
      // A refused file has no preview for the checks below to read.
      continue;
    }
    ASSERT_TRUE(preview) << c.name << ": " << error_text(preview.error());
    // The name comes back as it was given, with its folder and its upper-case letters.
    EXPECT_EQ(preview->name, c.name);
    EXPECT_EQ(preview->format, c.format) << c.name;
    EXPECT_EQ(preview->encoding, std::optional<std::string>("utf-8")) << c.name;
    EXPECT_EQ(preview->rows, c.rows) << c.name;
  }
}

// Compares the serialized text rather than JSON values, so a change in the order of the keys fails
// too.
TEST(ImportScript, PreviewJsonKeepsItsKeyOrder) {
  const std::string utf16_srt = [] {
    const std::string text = "1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>Hi</i>\r\n";
    std::string bytes = "\xFF\xFE";
    // Each ASCII character becomes its own byte and a zero byte, so "1" is 31 00 in UTF-16
    // little-endian. The two-byte mark in front tells the decoder the byte order.
    for (char c : text) bytes += {c, '\0'};
    return bytes;
  }();
  // The opening and the closing italic tag count separately, which makes two cleaned tags.
  EXPECT_EQ(preview_or_error("Film.srt", utf16_srt).dump(),
            R"({"name":"Film.srt","format":"srt","encoding":"utf-16le",)"
            R"("rows":[["Start","End","Text"],["00:00:01,000","00:00:02,000","Hi"]],)"
            R"("cleaned":{"tags":2,"drawings":0,"comments":0}})");
  // Windows-1251 bytes forced, the UTF-8 mark dropped first.
  EXPECT_EQ(preview_or_error("a.txt", "\xEF\xBB\xBF\xCF\xF0\xE8", EncodingChoice::Windows1251)
                .dump(),
            R"({"name":"a.txt","format":"txt","encoding":"windows-1251","rows":[["Text"],)"
            R"(["При"]],"cleaned":{"tags":0,"drawings":0,"comments":0}})");
}

// A document's encoding comes out as null, not as an empty string. An archive with nothing but
// word/document.xml is enough for the reader, and the entity in it is resolved to a plain
// ampersand.
TEST(ImportScript, ByteFormatsHaveNoEncoding) {
  const std::string document =
      R"(<w:document xmlns:w="w"><w:body><w:p><w:r><w:t>Hello &amp; bye</w:t></w:r></w:p>)"
      R"(</w:body></w:document>)";
  EXPECT_EQ(preview_or_error("Script.DOCX", zip_with("word/document.xml", document)).dump(),
            R"({"name":"Script.DOCX","format":"docx","encoding":null,)"
            R"("rows":[["Text"],["Hello & bye"]],)"
            R"("cleaned":{"tags":0,"drawings":0,"comments":0}})");
  // Bytes that are no workbook reach the spreadsheet reader, not the text decoder.
  for (const char* name : {"table.ods", "a.xls", "a.xlsx", "a.xlsm"}) {
    const Json refused = preview_or_error(name, "plain text, not a workbook");
    EXPECT_EQ(refused["code"], "scriptImport.corrupt") << name;
    EXPECT_TRUE(refused["params"]["detail"].is_string()) << name;
  }
  // A file that is no archive has its own code here, without the detail the workbooks give.
  EXPECT_EQ(preview_or_error("a.docx", "PK no zip").dump(), R"({"code":"scriptImport.notDocx"})");
}

// Text in UTF-32 is refused for its encoding, not read as a file without lines; a forced
// choice is still decoded as asked.
TEST(ImportScript, Utf32TextIsRefusedForItsEncoding) {
  const auto utf32 = [](std::string_view ascii, bool little_endian) {
    std::string out;
    for (const char c : ascii) {
      // The braces list the characters one by one, so zero bytes are kept: "H" becomes 48 00 00
      // 00, or 00 00 00 48 in big-endian order.
      const std::string unit = little_endian ? std::string{c, '\0', '\0', '\0'}
                                             : std::string{'\0', '\0', '\0', c};
      out += unit;
    }
    return out;
  };
  const std::string srt = "1\n00:00:01,000 --> 00:00:02,000\nHi\n";
  const std::string refusal = R"({"code":"scriptImport.encoding","params":{"encoding":"UTF-32"}})";
  struct Case {
    std::string label;
    std::string bytes;
  };
  // The marks need their length of 4 spelled out, because a string made from the bare literal
  // would end at its first zero byte. The little-endian mark begins with FF FE, which is also the
  // whole UTF-16 mark, so the two zero bytes after it must be looked at as well.
  const std::vector<Case> cases = {
      {"little-endian with its mark", std::string("\xFF\xFE\0\0", 4) + utf32(srt, true)},
      {"big-endian with its mark", std::string("\0\0\xFE\xFF", 4) + utf32(srt, false)},
      {"little-endian without a mark", utf32(srt, true)},
      {"big-endian without a mark", utf32(srt, false)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preview_or_error("a.srt", c.bytes).dump(), refusal) << c.label;
    EXPECT_EQ(preview_or_error("a.txt", c.bytes).dump(), refusal) << c.label;
  }
  // Text that only looks close stays readable: UTF-16 and UTF-8 with a few zero bytes.
  std::string utf16;
  for (const char c : std::string("1\n00:00:01,000 --> 00:00:02,000\nHi\n")) utf16 += {c, '\0'};
  EXPECT_EQ(preview_or_error("a.srt", utf16)["encoding"], "utf-16le");
  // The length of 12 takes in the literal's closing zero, so the text holds four zero bytes, three
  // of them in a row.
  EXPECT_EQ(preview_or_error("a.txt", std::string("Hi\0\0\0there\n", 12))["encoding"], "utf-8");
  // Read as UTF-16, each four-byte letter gives the letter and a zero character, so there is still
  // text to show.
  const Json forced = preview_or_error("a.txt", utf32("Hi", true), EncodingChoice::Utf16Le);
  EXPECT_EQ(forced["encoding"], "utf-16le") << forced.dump();
}

TEST(ImportScript, NothingToReadIsEmpty) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  // Six ways to hold no lines: no bytes, a mark alone, no cues, a header without dialogue, blanks
  // only, and rows whose fields are all empty. The refusal is the same for each and has no params.
  const std::vector<Case> cases = {
      {"a.srt", ""},
      {"a.srt", "\xFF\xFE"},
      {"a.srt", "WEBVTT\n\nno cues here\n"},
      {"a.ass", "[Events]\nFormat: Start, End, Text\n"},
      {"a.txt", " \n\t\n"},
      {"a.csv", "\n;;\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preview_or_error(c.name, c.bytes).dump(), R"({"code":"scriptImport.empty"})")
        << c.name;
  }
}

}  // namespace
}  // namespace dubdesk
