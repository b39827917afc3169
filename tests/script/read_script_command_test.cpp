// The read_script command through the dispatcher: pick, re-read, the size limit and the
// last-script slot.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/commands.hpp"
#include "script/last_script.hpp"
#include "support/invoke_harness.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

using testing::InvokeHarness;
using testing::TempFolder;

// Sends read_script through the command dispatcher with scripted dialogs and real files in a
// temporary folder. A pick asks the dialog for a path, reads the file and, only if that succeeds,
// remembers it in the last-script slot; a re-read uses the slot and opens no dialog. The fixture
// shares the slot with the command's state, so a test can reach its lock directly. The table is
// declared before the harness, which is built from a pointer to it.
class ReadScript : public ::testing::Test {
 protected:
  ReadScript() : harness(&table_) { harness.state().manage(last); }

  Json call(Json args) { return testing::reply_json(harness.invoke("read_script", args)); }
  Json pick(const std::filesystem::path& path, Json encoding = nullptr) {
    // The answer has to be queued before the call, which asks for it while it runs.
    harness.dialogs.answer(path);
    return call({{"pick", true}, {"encoding", encoding}, {"title", "Open script"}});
  }
  Json reread(Json encoding) {
    return call({{"pick", false}, {"encoding", encoding}, {"title", "unused"}});
  }
  std::filesystem::path file(const std::string& name, const std::string& bytes) {
    const auto path = folder / name;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  static CommandTable make_table() {
    CommandTable table;
    install_script(table);
    return table;
  }

  CommandTable table_ = make_table();
  std::shared_ptr<LastScript> last = std::make_shared<LastScript>();
  InvokeHarness harness;
  TempFolder folder;
};

// "Привет" in Windows-1251: detected automatically whatever encoding the pick names.
const std::string kCp1251Text = "\xCF\xF0\xE8\xE2\xE5\xF2";

TEST_F(ReadScript, RefusalsBeforeAnyDialog) {
  struct Case {
    Json args;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {{{"pick", true}, {"encoding", "UTF-8"}, {"title", "Open"}},
       R"({"err":{"code":"request.invalid","params":{"detail":"unknown encoding"}}})"},
      {{{"pick", false}, {"encoding", "latin1"}, {"title", "Open"}},
       R"({"err":{"code":"request.invalid","params":{"detail":"unknown encoding"}}})"},
      {{{"pick", true}, {"encoding", nullptr}, {"title", "two\nlines"}},
       R"({"err":{"code":"request.invalid","params":)"
       R"({"detail":"a dialog title is one line of up to 120 characters"}}})"},
      {{{"pick", false}, {"encoding", nullptr}, {"title", "Open"}},
       R"({"err":{"code":"scriptImport.noFile"}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.args).dump(), c.reply) << c.args.dump();
  // The encoding, the title and the empty slot are all checked before a dialog could open.
  EXPECT_TRUE(harness.dialogs.requests().empty());
}

TEST_F(ReadScript, PickShowsOneFilterAndACancelAnswersNull) {
  harness.dialogs.cancel();
  // The encoding is left out altogether here, which is accepted.
  EXPECT_EQ(call({{"pick", true}, {"title", "Open script"}}).dump(), R"({"ok":null})");
  const auto requests = harness.dialogs.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Open script");
  EXPECT_FALSE(requests[0].start_folder);
  ASSERT_EQ(requests[0].filters.size(), 1u);
  EXPECT_EQ(requests[0].filters[0].name,
            "SRT, VTT, ASS, SSA, CSV, TSV, TXT, XLSX, XLSM, XLS, ODS, DOCX, FDX");
  EXPECT_EQ(requests[0].filters[0].extensions,
            (std::vector<std::string>{"srt", "vtt", "ass", "ssa", "csv", "tsv", "txt", "xlsx",
                                      "xlsm", "xls", "ods", "docx", "fdx"}));
  // The cancelled pick stored nothing, so there is still no file to read again.
  EXPECT_EQ(reread(nullptr)["err"]["code"], "scriptImport.noFile");
}

TEST_F(ReadScript, FailedPickKeepsThePreviousFileForReReading) {
  const auto a = file("a.txt", kCp1251Text);
  EXPECT_EQ(pick(a, "utf-8").dump(),
            R"({"ok":{"name":"a.txt","format":"txt","encoding":"windows-1251",)"
            R"("rows":[["Text"],["Привет"]],"cleaned":{"tags":0,"drawings":0,"comments":0}}})");

  // B fails to parse; C does not exist; D has no script extension.
  EXPECT_EQ(pick(file("b.srt", "")).dump(), R"({"err":{"code":"scriptImport.empty"}})");
  const Json missing = pick(folder / "c.txt");
  EXPECT_EQ(missing["err"]["code"], "file.unreadable");
  EXPECT_EQ(missing["err"]["params"]["file"], "c.txt");
  EXPECT_TRUE(missing["err"]["params"]["detail"].is_string());
  // The order of the keys matters: sorted by name, detail would come before file.
  EXPECT_EQ(missing["err"]["params"].begin().key(), "file");
  EXPECT_EQ(pick(file("d.doc", "x"))["err"]["code"], "scriptImport.format");

  // Re-reads of A with a forced encoding, no automatic fallback; the slot stays A.
  const Json forced = reread("utf-16le");
  EXPECT_EQ(forced["ok"]["name"], "a.txt");
  EXPECT_EQ(forced["ok"]["encoding"], "utf-16le");
  // None of the six bytes forms valid UTF-8 with its neighbour, so each becomes one replacement
  // character. Row 0 is the header, so the text is in row 1.
  EXPECT_EQ(reread("utf-8")["ok"]["rows"][1][0], "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(reread(nullptr)["ok"]["rows"][1][0], "Привет");

  // A later successful pick replaces the slot.
  pick(file("e.srt", "00:01.000 --> 00:02.000\nHi\n"));
  EXPECT_EQ(reread("utf-8")["ok"]["name"], "e.srt");
  // The five picks are a.txt, b.srt, c.txt, d.doc and e.srt; failed picks count too, as they also
  // showed the dialog.
  EXPECT_EQ(harness.dialogs.requests().size(), 5u);  // re-reads open no dialog
}

TEST_F(ReadScript, SixteenMebibytesIsTheLimit) {
  const std::size_t limit = 16u * 1024u * 1024u;
  // Two letters and limit - 2 spaces make exactly 16 MiB. The spaces are trimmed away, which
  // leaves one short row to compare.
  const std::string at_limit = "Hi" + std::string(limit - 2, ' ');
  const Json read = pick(file("big.txt", at_limit));
  EXPECT_EQ(read["ok"]["rows"].dump(), R"([["Text"],["Hi"]])");

  EXPECT_EQ(pick(file("bigger.txt", at_limit + " ")).dump(),
            R"({"err":{"code":"scriptImport.tooBig","params":{"mb":16}}})");
  // The file that was too big did not take the slot.
  EXPECT_EQ(reread(nullptr)["ok"]["name"], "big.txt");
}

TEST_F(ReadScript, FoldersAndPoisonedSlotAreErrors) {
  const Json folder_pick = pick(folder.path());
  EXPECT_EQ(folder_pick["err"]["code"], "file.unreadable");

  const auto a = file("a.srt", "00:01.000 --> 00:02.000\nHi\n");
  try {
    // The guard must be alive when the exception is thrown: letting go of the lock while the stack
    // unwinds is what poisons it.
    auto slot = last->slot.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  const std::string poisoned =
      R"({"err":{"code":"internal","params":{"detail":"poisoned lock"}}})";
  // The file itself is a good script, so the error can only come from the slot.
  EXPECT_EQ(pick(a).dump(), poisoned);
  EXPECT_EQ(reread(nullptr).dump(), poisoned);
}

}  // namespace
}  // namespace dubdesk
