// The report file: its cells and bytes, and export_report with a scripted save dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "library/studio.hpp"
#include "script/report_commands.hpp"
#include "script/report_csv.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {
namespace fs = std::filesystem;
using testing::InvokeHarness;
using testing::reply_json;

// Checks the report first cell by cell and then as a whole file written by export_report. The
// fixture lays out a small project on disk, and a scripted dialog answers with the path to save
// to; the tests then compare both the reply and the bytes on disk. The command checks the words
// and the title first, then the project, and shows the dialog only after that. Files are read in
// binary so that the byte order mark and the CRLF line ends are compared exactly.
std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(CsvCell, QuotesAndGuardsFormulas) {
  struct Case {
    std::string text;
    std::string cell;
  };
  // Each cell is quoted, and quotes inside it are doubled. A first character that a spreadsheet
  // may take as the start of a formula (=, +, -, @, tab or carriage return) gets an apostrophe in
  // front, unless the whole text is a number. Digits on one side of the point are enough, so -.5
  // and -5. pass, but an exponent needs digits of its own and a trailing space spoils the number.
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"Anna", R"("Anna")"},
      {R"(say "hi")", R"("say ""hi""")"},
      {"=1+2", R"("'=1+2")"},
      {"+x", R"("'+x")"},
      {"-x", R"("'-x")"},
      {"@a", R"("'@a")"},
      {"\tx", "\"'\tx\""},
      {"\rx", "\"'\rx\""},
      {"x=1", R"("x=1")"},
      // Numbers keep their sign unguarded.
      {"-5", R"("-5")"},
      {"+3.5e2", R"("+3.5e2")"},
      {"-.5", R"("-.5")"},
      {"-5.", R"("-5.")"},
      {"-inf", R"("-inf")"},
      {"-NaN", R"("-NaN")"},
      {"-Infinity", R"("-Infinity")"},
      // Near-numbers are not numbers.
      {"-", R"("'-")"},
      {"-.", R"("'-.")"},
      {"-1e", R"("'-1e")"},
      {"-1e+", R"("'-1e+")"},
      {"-5 ", R"("'-5 ")"},
      {"-0x10", R"("'-0x10")"},
      {"-infinit", R"("'-infinit")"},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_cell(c.text), c.cell) << c.text;
}

class ExportReport : public ::testing::Test {
 protected:
  ExportReport() {
    register_report_commands(table);
    harness.state().manage(testing::folder_studio(folder.path()));
    testing::write_project_record(folder.path(), "p1");
    // Four lines in four states: L1 is approved, L2 untouched, L3 has no role and L4 is in review.
    // Anna and Cleo share the actor Kim once the spaces around the name are trimmed, so they make
    // one row with 2 lines, 1 done and 1 left. Dan has no actor and gets the row named by noActor.
    folder.write(project / "script.json", R"({
      "roles":[{"id":"a","name":"Anna","actor":" Kim "},{"id":"b","name":"=Dan"},
               {"id":"c","name":"Cleo \"C\"","actor":"Kim"}],
      "lines":[{"id":"L1","roleId":"a","text":"x"},{"id":"L2","roleId":"b","text":"y"},
               {"id":"L3","text":"z"},{"id":"L4","roleId":"c","text":"w"}]})");
    folder.write(project / "session.json",
                 R"({"lines":{"L1":{"status":"approved","star":"L1-t1.wav","approved":"L1-t1.wav"},
                     "L4":{"status":"review"}},"takes":{}})");
    // An empty file is enough: the take is not listed in session.json, yet L3 counts as recorded.
    folder.write(project / "takes" / "L3-t4.wav", "");
  }

  // Valid words that also try the cell rules: a head with quotes, a head that is a plain number
  // and stays as it is, and a name starting with =. The extra key shows that unknown fields are
  // ignored. Each call returns a new value, which tests may change.
  static Json words() {
    return {{"head", {"Actor", "Roles", "Lines", "Done", "Left", "To do", "Recorded",
                      "In \"review\"", "Retake", "-5"}},
            {"noActor", "=No actor"},
            {"noRole", "No role"},
            {"total", "Total"},
            {"extra", 1}};
  }

  Json export_with(Json words_value, std::string title = "Save report") {
    return reply_json(harness.invoke(
        "export_report", {{"id", "p1"}, {"title", title}, {"words", std::move(words_value)}}));
  }

  // The order of these members matters: project and out are built from folder, and harness from
  // the address of table.
  testing::TempFolder folder;
  fs::path project = folder / "library" / "p1";
  fs::path out = folder / "out";
  CommandTable table;
  InvokeHarness harness{&table};
};

// The file the fixture's project must produce, spelled out cell by cell.
const std::string kExpectedFile =
    "\xEF\xBB\xBF"
    "\"Actor\";\"Roles\";\"Lines\";\"Done\";\"Left\";\"To do\";\"Recorded\";"
    "\"In \"\"review\"\"\";\"Retake\";\"-5\"\r\n"
    "\"Kim\";\"Anna, Cleo \"\"C\"\"\";2;1;1;0;0;1;0;0\r\n"
    "\"'=No actor\";\"'=Dan\";1;0;1;1;0;0;0;0\r\n"
    "\"No role\";\"\";1;0;1;0;1;0;0;0\r\n"
    "\"Total\";\"\";4;1;3;1;1;1;0;0\r\n";

TEST_F(ExportReport, WritesTheFileUnderACsvName) {
  struct Case {
    const char* chosen;
    const char* written;
  };
  // A name that already ends in .csv, in either case, is kept; otherwise the last extension is
  // replaced, so a.b.txt becomes a.b.csv, and a name without one gets .csv added.
  const std::vector<Case> cases = {
      {"report.csv", "report.csv"},
      {"REPORT.CSV", "REPORT.CSV"},
      {"notes.txt", "notes.csv"},
      {"a.b.txt", "a.b.csv"},
      {"plain", "plain.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    harness.dialogs.answer(out / c.chosen);
    EXPECT_EQ(export_with(words()), Json({{"ok", c.written}}));
    EXPECT_EQ(read_all(out / c.written), kExpectedFile);
    // The file exists only under the name in the reply, not under the one typed.
    if (std::string(c.chosen) != c.written) EXPECT_FALSE(fs::exists(out / c.chosen));
  }
  const auto requests = harness.dialogs.requests();
  ASSERT_EQ(requests.size(), cases.size());
  EXPECT_EQ(requests[0].title, "Save report");
  EXPECT_EQ(requests[0].suggested_name, "p1-report.csv");
  ASSERT_EQ(requests[0].filters.size(), 1u);
  EXPECT_EQ(requests[0].filters[0].name, "CSV");
  EXPECT_EQ(requests[0].filters[0].extensions, std::vector<std::string>{"csv"});
}

TEST_F(ExportReport, NeverReplacesAFileTheUserDidNotChoose) {
  folder.write(out / "mine.csv", "keep");
  // The choice of mine.txt turns into mine.csv, a file the dialog never asked about, so the export
  // refuses to overwrite it.
  harness.dialogs.answer(out / "mine.txt");
  EXPECT_EQ(export_with(words()),
            Json({{"err",
                   {{"code", "file.writeFailed"},
                    {"params", {{"file", "mine.csv"},
                                {"detail", "a file of this name exists already"}}}}}}));
  EXPECT_EQ(read_all(out / "mine.csv"), "keep");
  // Choosing that very file is a confirmed replacement.
  harness.dialogs.answer(out / "mine.csv");
  EXPECT_EQ(export_with(words()), Json({{"ok", "mine.csv"}}));
  EXPECT_EQ(read_all(out / "mine.csv"), kExpectedFile);
}

TEST_F(ExportReport, CancelWritesNothing) {
  harness.dialogs.cancel();
  EXPECT_EQ(export_with(words()), Json({{"ok", nullptr}}));
  // The fixture writes nothing under this folder, so its absence shows that the cancelled export
  // did not even create it.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(harness.dialogs.requests().size(), 1u);
}

TEST_F(ExportReport, RefusesBadWordsAndTitlesBeforeTheDialog) {
  const Json refused_words = {
      {"err",
       {{"code", "request.invalid"},
        {"params",
         {{"detail", "report words: ten heads and three names of up to 80 characters"}}}}}};
  const Json refused_title = {
      {"err",
       {{"code", "request.invalid"},
        {"params", {{"detail", "a dialog title is one line of up to 120 characters"}}}}}};
  std::string cyrillic80;
  // The letter takes two bytes in UTF-8, so 80 of them are 160 bytes; the case passes only if the
  // limit counts characters.
  for (int i = 0; i < 80; ++i) cyrillic80 += "я";
  struct Case {
    const char* name;
    Json words;
    std::string title;
    Json reply;  // null: written
  };
  std::vector<Case> cases;
  const auto with = [](const char* key, Json value) {
    // Each case changes one key of its own copy, so it can fail for one reason only.
    Json changed = words();
    changed[key] = std::move(value);
    return changed;
  };
  Json nine = words();
  nine["head"].erase(nine["head"].size() - 1);
  Json eleven = words();
  eleven["head"].push_back("More");
  Json long_head = words();
  long_head["head"][3] = std::string(81, 'd');
  Json cyrillic_head = words();
  cyrillic_head["head"][3] = cyrillic80;
  cases.push_back({"nine heads", nine, "Save", refused_words});
  cases.push_back({"eleven heads", eleven, "Save", refused_words});
  cases.push_back({"head of 81 characters", long_head, "Save", refused_words});
  cases.push_back({"noActor of 81", with("noActor", std::string(81, 'n')), "Save", refused_words});
  cases.push_back({"noRole of 81", with("noRole", std::string(81, 'n')), "Save", refused_words});
  cases.push_back({"total of 81", with("total", std::string(81, 't')), "Save", refused_words});
  cases.push_back({"title with a line break", words(), "Save\nnow", refused_title});
  cases.push_back({"title of 121", words(), std::string(121, 's'), refused_title});
  cases.push_back({"80 Cyrillic characters fit", cyrillic_head, "Save", nullptr});
  Json no_total = words();
  no_total.erase("total");
  // A missing field fails while the arguments are being decoded, so the error is a plain string
  // and not an object with a code.
  cases.push_back({"missing total", no_total, "Save",
                   "invalid args `words` for command `export_report`: missing field `total`"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests add up over the loop, so each case compares with the count taken just before its
    // own call.
    const std::size_t shown = harness.dialogs.requests().size();
    const Json reply = export_with(c.words, c.title);
    if (c.reply.is_null()) {
      // No answer is queued for the dialog, so the reply is the same null as after a cancel; the
      // extra request shows that the words were accepted.
      EXPECT_EQ(reply, Json({{"ok", nullptr}}));
      EXPECT_EQ(harness.dialogs.requests().size(), shown + 1);
    } else {
      EXPECT_EQ(reply, c.reply.is_string() ? Json({{"err", c.reply}}) : c.reply);
      EXPECT_EQ(harness.dialogs.requests().size(), shown);
    }
  }
}

TEST_F(ExportReport, WordsAreCheckedBeforeTheProjectIsRead) {
  Json nine = words();
  nine["head"].erase(nine["head"].size() - 1);
  // The project does not exist either, so the reply shows which check comes first; with good words
  // the same id gives project.missing.
  EXPECT_EQ(reply_json(harness.invoke("export_report",
                                      {{"id", "nothere"}, {"title", "Save"}, {"words", nine}})),
            Json({{"err",
                   {{"code", "request.invalid"},
                    {"params",
                     {{"detail",
                       "report words: ten heads and three names of up to 80 characters"}}}}}}));
  EXPECT_EQ(reply_json(harness.invoke("export_report",
                                      {{"id", "nothere"}, {"title", "Save"}, {"words", words()}})),
            Json({{"err", {{"code", "project.missing"}}}}));
}

}  // namespace
}  // namespace dubdesk
