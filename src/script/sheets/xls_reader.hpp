#pragma once
// Legacy binary workbooks (compound document files). The library that reads them is not
// safe against crafted files, so it runs in a worker process of the program's own
// executable ("--read-xls"); only the chosen sheet's rows come back, checked here.
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "script/sheets/sheet_rows.hpp"
#include "script/sheets/xls_child.hpp"

namespace dubdesk {

// Offers the rows of the fullest worksheet to `pick`. "scriptImport.corrupt" also when the
// worker fails in any way (crash, time limit, an answer out of form).
Status read_xls_sheets(std::string_view bytes, SheetPick& pick);

// The worker read_xls_sheets starts from now on; none gives back the default: "dubdesk
// --read-xls" from the running executable's folder, with a 20 s limit.
void use_xls_worker(std::optional<XlsWorker> worker);

}  // namespace dubdesk
