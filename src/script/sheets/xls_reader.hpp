#pragma once
// Legacy binary workbooks: the BIFF5 (Excel 5 and 95) and BIFF8 (Excel 97 onwards) records
// of a compound document's workbook stream, read here. Cells give their values, formula
// cells their cached results; dates and times are known by their cell's number format.
#include <string_view>

#include "core/error.hpp"
#include "script/sheets/sheet_rows.hpp"

namespace dubdesk {

// Offers every sheet of the workbook to `pick`. "scriptImport.encrypted" for a workbook (or
// an OOXML package in a compound document) protected by a password; "scriptImport.corrupt"
// for a container, record or version that cannot be read.
Status read_xls_sheets(std::string_view bytes, SheetPick& pick);

}  // namespace dubdesk
