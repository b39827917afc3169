#pragma once

namespace dubdesk {

// The legacy-workbook worker ("--read-xls"): the workbook's bytes on standard input, the
// rows of its fullest sheet on standard output (script/sheets/xls_answer.hpp). The library
// that reads these workbooks is not safe against crafted files, so it only ever runs here,
// in a process of its own. Always returns normally.
void run_xls_worker();

}  // namespace dubdesk
