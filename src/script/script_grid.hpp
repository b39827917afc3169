#pragma once
// The preview grid of a script file: rows of text cells with the format and encoding
// labels, and the one entry that reads a script file's bytes into it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

using ScriptRow = std::vector<std::string>;
using ScriptRows = std::vector<ScriptRow>;

// Subtitle markup cleaned away while reading; only the subtitle readers count.
struct CleanedCounts {
  std::uint64_t tags = 0;
  std::uint64_t drawings = 0;
  std::uint64_t comments = 0;
};

// The first four force an encoding; Automatic detects it.
enum class EncodingChoice { Automatic, Utf8, Utf16Le, Utf16Be, Windows1251 };

struct ScriptPreview {
  std::string name;                     // the name given, unchanged
  std::string format;                   // "srt", "vtt", "ass", "csv", "txt", "fdx", "xlsx", "docx"
  std::optional<std::string> encoding;  // none for "xlsx" and "docx"
  ScriptRows rows;                      // the finished grid
  CleanedCounts cleaned;
};

// {"name", "format", "encoding" (null when none), "rows", "cleaned": {"tags", "drawings",
// "comments"}}, keys in that order.
Json script_preview_json(const ScriptPreview& preview);

// The extensions read, lower-case, in the order the open dialog lists them.
std::vector<std::string> script_extensions();

// The same extensions in capitals, joined by ", ": how the dialog and the format refusal
// name them.
std::string script_formats_label();

// Chooses the reader by the name's extension, decodes the text formats, reads and finishes
// the grid. Touches no file and no shared state.
Result<ScriptPreview> import_script(std::string_view name, std::string_view bytes,
                                    EncodingChoice encoding);

// The clean-up every reader's rows go through: at most 32 cells per row, white space
// collapsed, 4000 characters per cell, empty rows dropped, at most 5000 rows
// ("scriptImport.tooManyRows"), empty columns dropped, equal widths, and
// "scriptImport.empty" when nothing is left.
Result<ScriptRows> finish_grid(ScriptRows rows);

}  // namespace dubdesk
