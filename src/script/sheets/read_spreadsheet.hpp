#pragma once
// Spreadsheet workbooks (legacy binary, OOXML, OpenDocument), recognised by their content:
// the rows of the sheet with the most rows of text.
#include <string_view>

#include "core/error.hpp"
#include "script/script_grid.hpp"

namespace dubdesk {

// "scriptImport.corrupt" for bytes of no known workbook kind or a damaged one,
// "scriptImport.tooManyRows" for a sheet beyond the bounds, "scriptImport.empty" for a
// workbook without sheets.
Result<ScriptRows> read_spreadsheet(std::string_view bytes);

}  // namespace dubdesk
