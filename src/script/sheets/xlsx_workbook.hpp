#pragma once
// The worksheets of an OOXML workbook, in the order the workbook lists them.
#include <string_view>

#include "core/error.hpp"
#include "script/documents/document_zip.hpp"
#include "script/sheets/sheet_rows.hpp"

namespace dubdesk {

// Offers every listed sheet to `pick`; a sheet that is no worksheet (a chart sheet) is
// offered without rows. The first failing worksheet fails the whole workbook.
Status read_xlsx_workbook(const DocumentZip& package, std::string_view workbook_part,
                          SheetPick& pick);

}  // namespace dubdesk
