#pragma once
// Screenplays in the FDX XML format: one "Role", "Text", "Note" row per speech.
#include <string_view>

#include "core/error.hpp"
#include "script/script_grid.hpp"

namespace dubdesk {

// The decoded text of the file; malformed XML gives "scriptImport.corrupt".
Result<ScriptRows> read_fdx(std::string_view text);

}  // namespace dubdesk
