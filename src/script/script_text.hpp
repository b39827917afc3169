#pragma once
// Small text functions the script readers share. White space is Unicode White_Space;
// trimming and character walks are those of core/utf8_text.hpp.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "script/script_grid.hpp"

namespace dubdesk {

// The text split at every LF (n line feeds give n + 1 lines).
std::vector<std::string_view> split_at_lf(std::string_view text);

// The words of the text (split at white space) joined with one U+0020 each.
std::string collapse_spaces(std::string_view text);

// The header followed by the rows, all reduced to the header's columns that hold text
// (after trimming) in at least one data row; "" where a row is too short. With no such
// column every row comes out empty.
ScriptRows keep_filled_columns(const std::vector<std::string_view>& header,
                               const ScriptRows& rows);

struct SpeakerSplit {
  std::string name;
  std::string rest;
};

// A speaker prefix "name: rest" (or "name<TAB>rest" when there is no colon): a name of 1 to
// 40 characters and at most 4 words, made of letters, digits and " -'’ʼ.()"; none otherwise.
std::optional<SpeakerSplit> split_speaker(std::string_view text);

// The names split_speaker finds over the texts that are taken as roles: those found in at
// least two texts, and those found once that hold no lower-case letter.
std::set<std::string> confirmed_speakers(const std::vector<std::string>& texts);

}  // namespace dubdesk
