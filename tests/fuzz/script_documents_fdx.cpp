// Any text as a screenplay: a title row and rows of its width (at most Role, Text, Note),
// or a corrupt refusal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/utf8.hpp"
#include "script/documents/read_fdx.hpp"
#include "script_documents_rows_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dubdesk;
  // The reader is handed decoded text, so the bytes are made valid UTF-8 first.
  const std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto read = read_fdx(text);
  if (!read) {
    if (read.error().code != ErrorCode::ScriptImportCorrupt) __builtin_trap();
    check_refusal(read.error());
    return 0;
  }
  const ScriptRows& rows = *read;
  if (rows.empty() || rows.front().size() > 3) __builtin_trap();
  for (const auto& row : rows) {
    if (row.size() != rows.front().size()) __builtin_trap();
  }
  check_cells_are_text(rows);
  return 0;
}
