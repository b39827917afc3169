#pragma once
// One OOXML worksheet part, streamed cell by cell into bounded rows.
#include <cstdint>
#include <vector>

#include "core/error.hpp"
#include "script/documents/document_zip.hpp"
#include "script/sheets/sheet_rows.hpp"
#include "script/sheets/xlsx_parts.hpp"

namespace dubdesk {

struct WorkbookContext {
  const SharedStrings* strings = nullptr;  // none when the workbook has no table
  const std::vector<bool>* date_styles = nullptr;
};

// "scriptImport.corrupt" when the part cannot be read, "scriptImport.tooManyRows" when it
// holds text in more than 5000 rows or more than 16 MiB of it.
Result<CellRows> read_xlsx_sheet(const DocumentZip& package, std::uint64_t part,
                                 const WorkbookContext& context);

}  // namespace dubdesk
