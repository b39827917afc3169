#pragma once
// OpenDocument spreadsheets: every table of "content.xml", streamed, as its used range.
#include <cstdint>

#include "core/error.hpp"
#include "script/documents/zip_package.hpp"
#include "script/sheets/sheet_rows.hpp"

namespace dubdesk {

// Offers every table to `pick` under its name. Repeated rows and columns are counted, never
// expanded beyond what the bounds of RangeRows keep.
Status read_ods_tables(const ZipPackage& package, std::uint64_t content_part, SheetPick& pick);

}  // namespace dubdesk
