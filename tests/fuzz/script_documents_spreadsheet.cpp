// Any bytes as a workbook: bounded rows of text, or a corrupt, too-many-rows or empty
// refusal. Legacy workbooks go only as far as our own walk of the compound document:
// FreeXL itself reads out of bounds on some malformed files, which no check here can catch.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/sheets/read_spreadsheet.hpp"
#include "script/sheets/xls_cell_budget.hpp"
#include "script_documents_rows_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dubdesk;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    const auto affordable = check_xls_cell_budget(bytes);
    if (!affordable) {
      const ErrorCode code = affordable.error().code;
      if (code != ErrorCode::ScriptImportCorrupt && code != ErrorCode::ScriptImportTooManyRows) {
        __builtin_trap();
      }
      check_refusal(affordable.error());
    }
    return 0;
  }
  const auto read = read_spreadsheet(bytes);
  if (!read) {
    const ErrorCode code = read.error().code;
    if (code != ErrorCode::ScriptImportCorrupt && code != ErrorCode::ScriptImportTooManyRows &&
        code != ErrorCode::ScriptImportEmpty) {
      __builtin_trap();
    }
    check_refusal(read.error());
    return 0;
  }
  check_cells_are_text(*read);
  check_sheet_bounds(*read);
  return 0;
}
