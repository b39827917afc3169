#pragma once
// The last script file read, kept so it can be read again in another encoding without a
// dialog or a second disk read.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/guarded.hpp"
#include "script/script_grid.hpp"

namespace dubdesk {

// Script files above this size are refused ("scriptImport.tooBig", "mb": 16).
inline constexpr std::uintmax_t kMaxScriptBytes = 16u * 1024u * 1024u;

struct StoredScript {
  std::string name;
  std::string bytes;
};

// The managed state: empty at start, replaced only by a successful read_picked_script.
struct LastScript {
  Guarded<std::optional<StoredScript>> slot;
};

// Reads the file (at most 16 MiB), imports it with automatic detection and, on success,
// keeps it as the last script. Errors name the file only by its last component.
Result<ScriptPreview> read_picked_script(LastScript& last, const std::filesystem::path& path);

// Imports the last script again with the given encoding, under the slot's lock;
// "scriptImport.noFile" when nothing was read yet. The slot is not changed.
Result<ScriptPreview> reread_last_script(LastScript& last, EncodingChoice encoding);

}  // namespace dubdesk
