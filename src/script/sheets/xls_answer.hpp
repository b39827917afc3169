#pragma once
// The legacy-workbook worker's answer on its standard output, written by the worker and
// read back by the studio. Plain, length-prefixed text, one of:
//   "none\n"                                   the workbook has no sheet
//   "rows <R>\n", then per row "<C>\n", then per cell "<N>\n" and its N bytes
//                                              the rows of the sheet the worker chose
//   "error corrupt <detail>\n" | "error tooManyRows\n" | "error internal <detail>\n"
// Numbers are plain decimal. Nothing may follow the answer.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "script/script_grid.hpp"

namespace dubdesk {

// A chosen sheet's answer stays below this even with every bound of the sheet reached.
inline constexpr std::size_t kXlsAnswerBytes = 32u << 20;

// The worker's outcome as its answer. Codes other than "scriptImport.tooManyRows" and
// "scriptImport.corrupt" are answered as internal; details lose their line breaks.
std::string xls_answer_text(const Result<std::optional<ScriptRows>>& outcome);

// The rows (none for a workbook without sheets), or the error the answer carries. An answer
// that is not of the form above, or whose rows break the sheet bounds (more than 5000 rows
// or 32 cells, a cell of invalid UTF-8 or more than 4000 characters), is
// "scriptImport.corrupt".
Result<std::optional<ScriptRows>> parse_xls_answer(std::string_view answer);

}  // namespace dubdesk
