#pragma once
// Readers of subtitle files (decoded, LF line ends) into script rows with a header row.
// They never fail; a file without events gives only empty rows.
#include <string>
#include <string_view>
#include <vector>

#include "script/script_grid.hpp"

namespace dubdesk {

enum class SubtitleSyntax { Srt, WebVtt };

// SRT and WebVTT: "Start", "End", "Role", "Text", one row per cue; every timing line starts
// a cue.
ScriptRows read_srt_vtt(std::string_view text, SubtitleSyntax syntax, CleanedCounts& cleaned);

// ASS and SSA: "Start", "End", "Role", "Text", "Style", one row per "Dialogue:" line of the
// events section.
ScriptRows read_ass(std::string_view text, CleanedCounts& cleaned);

// The field names of a "Format:" line: split at ",", trimmed, ASCII lower-cased.
std::vector<std::string> ass_format_fields(std::string_view rest);

// The value at the first field named `wanted`; empty when there is none.
std::string ass_field(const std::vector<std::string>& fields,
                      const std::vector<std::string>& values, std::string_view wanted);

// "h:mm:ss.cc" as "hh:mm:ss,mmm"; a text of another shape unchanged.
std::string ass_time_text(std::string_view text);

}  // namespace dubdesk
