/*
 * Reads a legacy workbook from standard input and writes one answer, rows or error, to standard
 * output. The input is collected whole under a size cap, handed to FreeXL through a memory file,
 * and each sheet's cells are converted and gathered into rows that compete in a single SheetPick.
 * Errors travel back as values to xls_answer_text, so a refused workbook is answered in the same
 * way as a readable one.
 */
#include "app/xls_worker.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <freexl.h>

#include "core/error.hpp"
#include "core/unique_fd.hpp"
#include "script/documents/document_zip.hpp"
#include "script/last_script.hpp"
#include "script/sheets/sheet_rows.hpp"
#include "script/sheets/xls_answer.hpp"

namespace dubdesk {
namespace {

AppError library_error(std::string_view what, int code) {
  return corrupt_document("the legacy workbook " + std::string(what) + " (FreeXL error " +
                          std::to_string(code) + ")");
}

struct CloseWorkbook {
  void operator()(const void* handle) const { freexl_close(handle); }
};

// A null text pointer becomes an empty text, which still counts as a value; only the cell types
// not listed here become EmptyCell.
CellValue value_of(const FreeXL_CellValue& cell) {
  switch (cell.type) {
    case FREEXL_CELL_INT:
      return static_cast<std::int64_t>(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
      return cell.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      // The library gives dates and times as ISO texts.
      return std::string(cell.value.text_value ? cell.value.text_value : "");
    default:
      return EmptyCell{};
  }
}

// Standard input to its end, at most a script file's size.
Result<std::string> read_workbook() {
  std::string bytes;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Unexpected(error_internal("cannot read the workbook"));
    if (n == 0) return bytes;
    // Checked before the append, so `bytes` never grows past kMaxScriptBytes; a workbook of
    // exactly that size is accepted.
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxScriptBytes) {
      return Unexpected(error_internal("the workbook is larger than a script may be"));
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

// One write may take only part of the bytes: of 10 bytes with 4 taken, the view keeps 6 for the
// next round. A result of zero counts as a failure, which keeps the loop from spinning.
Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Unexpected(error_internal("cannot write the workbook"));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// The rows of the fullest sheet. The bytes never touch the disk: the library reads them
// from an anonymous memory file.
Result<std::optional<ScriptRows>> read_sheets(std::string_view bytes) {
  const UniqueFd file(memfd_create("workbook", MFD_CLOEXEC));
  if (!file) return Unexpected(error_internal("cannot create the workbook memory file"));
  if (auto filled = write_all(file.get(), bytes); !filled) return Unexpected(filled.error());
  // FreeXL opens by path. Opening this one gives a new file offset at 0, although write_all left
  // the offset of `file` at the end. `file` must stay open until the library has opened the path.
  const std::string path = "/proc/self/fd/" + std::to_string(file.get());

  const void* raw = nullptr;
  const int opened = freexl_open(path.c_str(), &raw);
  // Takes ownership before the result is checked, so a handle left by a failed open is closed too;
  // unique_ptr does not call the deleter for null.
  const std::unique_ptr<const void, CloseWorkbook> workbook(raw);
  if (opened != FREEXL_OK) return Unexpected(library_error("cannot be opened", opened));

  unsigned int sheets = 0;
  if (const int got = freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &sheets); got != FREEXL_OK) {
    return Unexpected(library_error("has no sheet list", got));
  }
  SheetPick pick;
  for (unsigned short index = 0; index < sheets; ++index) {
    const char* name = nullptr;
    unsigned int rows = 0;
    unsigned short columns = 0;
    int got = freexl_get_worksheet_name(raw, index, &name);
    // The dimension and cell calls work on the active worksheet, so the selection comes first;
    // after a failure the later calls are skipped and its code is kept.
    if (got == FREEXL_OK) got = freexl_select_active_worksheet(raw, index);
    if (got == FREEXL_OK) got = freexl_worksheet_dimensions(raw, &rows, &columns);
    if (got != FREEXL_OK) return Unexpected(library_error("has an unreadable sheet", got));

    RangeRows sheet;
    std::vector<CellRun> runs;
    for (unsigned int row = 0; row < rows; ++row) {
      runs.clear();
      for (unsigned short column = 0; column < columns; ++column) {
        FreeXL_CellValue cell;
        // A cell that cannot be read is left out like an empty one and does not fail the sheet.
        if (freexl_get_cell_value(raw, row, column, &cell) != FREEXL_OK) continue;
        CellValue value = value_of(cell);
        // Each run carries its own column, so empty cells need no entry: values in columns 0 and 3
        // give two runs.
        if (!std::holds_alternative<EmptyCell>(value)) runs.push_back({column, 1, std::move(value)});
      }
      if (auto added = sheet.add_rows(row, 1, runs); !added) return Unexpected(added.error());
    }
    // Counted in a statement of its own: the order in which call arguments are evaluated is not
    // fixed, so inside the call take() could run first.
    const std::size_t filled = sheet.filled_rows();
    pick.offer(name ? name : "", index, filled, sheet.take());
  }
  return pick.take();
}

Result<std::optional<ScriptRows>> run() {
  Result<std::string> bytes = read_workbook();
  if (!bytes) return Unexpected(bytes.error());
  return read_sheets(*bytes);
}

}  // namespace

void run_xls_worker() {
  // A parent that stops listening must not turn the answer's write into a killing signal.
  std::signal(SIGPIPE, SIG_IGN);
  // A failed write leaves a cut answer, which the parent refuses.
  (void)write_all(STDOUT_FILENO, xls_answer_text(run()));
}

}  // namespace dubdesk
