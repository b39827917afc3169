// Any bytes as a Word document: rows of text, or a not-a-document or corrupt refusal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/documents/read_docx.hpp"
#include "script_documents_rows_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dubdesk;
  const auto read = read_docx(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read) {
    const ErrorCode code = read.error().code;
    if (code != ErrorCode::ScriptImportNotDocx && code != ErrorCode::ScriptImportCorrupt) {
      __builtin_trap();
    }
    check_refusal(read.error());
    return 0;
  }
  check_cells_are_text(*read);
  return 0;
}
