// The legacy-workbook worker and the studio's side of it: the answer format both ways,
// workers that hang, die or answer nonsense (small shell scripts standing in for the
// worker), and damaged workbooks read by the real worker.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "script/sheets/read_spreadsheet.hpp"
#include "script/sheets/xls_answer.hpp"
#include "script/sheets/xls_reader.hpp"
#include "support/temp_folder.hpp"
#include "script/sheets/zip_fixture.hpp"

namespace dubdesk {
namespace {

using testing::TempFolder;

std::string repeat(std::string_view text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

// Puts the default worker back whatever a test chose.
struct RestoreWorker {
  ~RestoreWorker() { use_xls_worker(std::nullopt); }
};

TEST(XlsAnswer, RowsAndRefusalsCrossUnchanged) {
  const std::string e_acute = "\xC3\xA9";
  const std::vector<Result<std::optional<ScriptRows>>> outcomes = {
      std::optional<ScriptRows>(ScriptRows{{"Hello"}, {}, {"", "a\nb 12\n", repeat(e_acute, 4000)}}),
      std::optional<ScriptRows>(ScriptRows(5000, ScriptRow(32, "x"))),
      std::optional<ScriptRows>(),
      Unexpected(error_new(ErrorCode::ScriptImportTooManyRows).with_number("max", 5000)),
      Unexpected(error_new(ErrorCode::ScriptImportCorrupt).with_detail("bad\nsheet (error -3)")),
      Unexpected(error_internal("no memory file")),
  };
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const auto& sent = outcomes[i];
    const auto got = parse_xls_answer(xls_answer_text(sent));
    if (sent) {
      ASSERT_TRUE(got) << i << ": " << error_text(got.error());
      EXPECT_EQ(*got, *sent) << i;
    } else {
      ASSERT_FALSE(got) << i;
      EXPECT_EQ(got.error().code, sent.error().code) << i;
    }
  }
  const auto corrupt = parse_xls_answer(xls_answer_text(outcomes[4]));
  EXPECT_EQ(corrupt.error().params, (Json{{"detail", "bad sheet (error -3)"}}));
}

TEST(XlsAnswer, RefusesAnswersOutOfForm) {
  const std::vector<std::pair<std::string, std::string>> answers = {
      {"nothing", ""},
      {"a row missing", "rows 2\n1\n1\nx"},
      {"a cut cell", "rows 1\n1\n5\nab"},
      {"bytes after the rows", "rows 1\n1\n1\nxy"},
      {"bytes after none", "none\nrows 0\n"},
      {"a signed count", "rows +1\n0\n"},
      {"a count without digits", "rows x\n"},
      {"a count without its line end", "rows 1"},
      {"5001 rows", "rows 5001\n" + repeat("0\n", 5001)},
      {"33 cells", "rows 1\n33\n" + repeat("1\nx", 33)},
      {"a cell of 4001 characters", "rows 1\n1\n4001\n" + std::string(4001, 'x')},
      {"a cell of invalid UTF-8", "rows 1\n1\n2\n\xC3("},
      {"an error of two lines", "error corrupt one\ntwo\n"},
      {"an error of no known code", "error empty sheet\n"},
      {"a refusal with more after it", "error tooManyRows\nnone\n"},
  };
  for (const auto& [label, answer] : answers) {
    const auto got = parse_xls_answer(answer);
    ASSERT_FALSE(got) << label;
    EXPECT_EQ(got.error().code, ErrorCode::ScriptImportCorrupt) << label;
  }
}

TEST(XlsReader, FailingWorkersReadAsCorrupt) {
  RestoreWorker restore;
  TempFolder folder;
  // Only the hanging workers meet the short limit; the others get one no loaded machine
  // reaches, so that each fails for its own reason and never for a slow start.
  const auto hang_limit = std::chrono::milliseconds(1000);
  const auto ample_limit = std::chrono::seconds(120);
  struct Case {
    std::string label;
    std::string script;  // the body of a shell script standing in for the worker
    std::optional<ScriptRows> rows;  // none: refused as corrupt, for this reason
    std::string reason;
    bool hangs = false;
  };
  const std::vector<Case> cases = {
      {"a worker that answers well", "cat >/dev/null; printf 'rows 1\\n1\\n2\\nok'", ScriptRows{{"ok"}}},
      {"never reads its input", "exec sleep 30", std::nullopt, "ran past 1000 ms", true},
      {"reads, then hangs", "cat >/dev/null; exec sleep 30", std::nullopt,
       "ran past 1000 ms", true},
      {"answers, closes its output, then hangs",
       "cat >/dev/null; printf 'none\\n'; exec >&- sleep 30", std::nullopt, "ran past 1000 ms",
       true},
      {"dies by a signal", "cat >/dev/null; kill -SEGV $$", std::nullopt,
       "ended with code 139"},
      {"exits 139", "cat >/dev/null; exit 139", std::nullopt, "ended with code 139"},
      {"answers well but fails", "cat >/dev/null; printf 'none\\n'; exit 1", std::nullopt,
       "ended with code 1"},
      {"answers without end", "exec yes", std::nullopt, "answered too much"},
      {"answers nonsense", "cat >/dev/null; echo hello", std::nullopt, "no known form"},
  };
  const std::string workbook = testing::sheet_fixture("sheets.xls");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const auto script = folder / ("worker" + std::to_string(i));
    folder.write(script, "#!/bin/sh\n" + c.script + "\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    const std::chrono::milliseconds limit = c.hangs ? hang_limit : ample_limit;
    use_xls_worker(XlsWorker{script, {}, limit});

    const auto began = std::chrono::steady_clock::now();
    const auto read = read_spreadsheet(workbook);
    const auto took = std::chrono::steady_clock::now() - began;
    // A hanging worker sleeps 30 s: ending well before that shows it was killed.
    if (c.hangs) EXPECT_LT(took, std::chrono::seconds(20)) << c.label;
    if (c.rows) {
      ASSERT_TRUE(read) << c.label << ": " << error_text(read.error());
      EXPECT_EQ(*read, *c.rows) << c.label;
    } else {
      ASSERT_FALSE(read) << c.label;
      EXPECT_EQ(read.error().code, ErrorCode::ScriptImportCorrupt) << c.label;
      EXPECT_NE(error_text(read.error()).find(c.reason), std::string::npos)
          << c.label << ": " << error_text(read.error());
    }
  }
}

TEST(XlsReader, DamagedWorkbooksReadAsCorruptAndTheStudioReadsOn) {
  const std::string intact = testing::sheet_fixture("sheets.xls");
  // Bytes of the workbook stream flipped where the compound document still walks, so the
  // library itself meets the damage, inside the worker.
  const auto flipped = [&](std::size_t offset) {
    std::string bytes = intact;
    bytes.at(offset) = static_cast<char>(~bytes.at(offset));
    return bytes;
  };
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {"a broken record further on", flipped(1517)},
      {"a broken first record", flipped(512)},
  };
  for (const auto& [label, bytes] : damaged) {
    const auto read = read_spreadsheet(bytes);
    ASSERT_FALSE(read) << label;
    EXPECT_EQ(read.error().code, ErrorCode::ScriptImportCorrupt) << label;
    EXPECT_NE(error_text(read.error()).find("FreeXL error"), std::string::npos)
        << label << ": " << error_text(read.error());
  }
  const auto again = read_spreadsheet(intact);
  ASSERT_TRUE(again) << error_text(again.error());
  EXPECT_EQ(*again, (ScriptRows{{"Hello"}, {"2.5", "7"}, {"", "2023-01-01 18:00:00"}}));
}

}  // namespace
}  // namespace dubdesk
