// Any bytes as a workbook of any kind: bounded rows of text, or a corrupt, encrypted,
// too-many-rows or empty refusal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/sheets/read_spreadsheet.hpp"
#include "script_documents_rows_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dubdesk;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto read = read_spreadsheet(bytes);
  if (!read) {
    const ErrorCode code = read.error().code;
    if (code != ErrorCode::ScriptImportCorrupt && code != ErrorCode::ScriptImportTooManyRows &&
        code != ErrorCode::ScriptImportEmpty && code != ErrorCode::ScriptImportEncrypted) {
      __builtin_trap();
    }
    check_refusal(read.error());
    return 0;
  }
  check_cells_are_text(*read);
  check_sheet_bounds(*read);
  return 0;
}
