#pragma once
// Word documents: the rows of the document's largest table, or its paragraphs read as timed
// lines when speaker-labelled paragraphs outnumber the table's rows.
#include <string_view>

#include "core/error.hpp"
#include "script/script_grid.hpp"

namespace dubdesk {

// "scriptImport.notDocx" for bytes that are no ZIP archive or lack "word/document.xml";
// "scriptImport.corrupt" when that part cannot be read, is not UTF-8 or is malformed XML.
Result<ScriptRows> read_docx(std::string_view bytes);

}  // namespace dubdesk
