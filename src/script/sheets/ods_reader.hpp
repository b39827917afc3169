#pragma once
// OpenDocument spreadsheets: every table of "content.xml", streamed, as its used range.
#include <cstdint>

#include "core/error.hpp"
#include "script/documents/document_zip.hpp"
#include "script/sheets/sheet_rows.hpp"

namespace dubdesk {

// Offers every table to `pick` under its name. Repeated rows and columns are counted, never
// expanded beyond what the bounds of RangeRows keep.
Status read_ods_tables(const DocumentZip& package, std::uint64_t content_part, SheetPick& pick);

}  // namespace dubdesk
