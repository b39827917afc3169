/*
 * Splits and tidies script text and decides which prefixes count as speakers. split_speaker judges
 * one text by the shape of its prefix, and confirmed_speakers runs it over many texts to keep the
 * names that repeat or hold no lower-case letter. Characters are walked with next_char, which
 * moves the byte position it is given, and classified with ICU beyond ASCII.
 */
#include "script/script_text.hpp"

#include <map>

#include <unicode/uchar.h>

#include "core/utf8_text.hpp"

namespace dubdesk {
namespace {

bool is_white(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// `from` is the lowest code point considered, so ASCII is left to the caller's own tests; U+00AA,
// passed below, is the first alphabetic character after ASCII.
bool is_alphabetic_from(char32_t c, char32_t from) {
  return c >= from && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric_from(char32_t c, char32_t from) {
  if (c < from) return false;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_name_char(char32_t c) {
  if (is_ascii_letter(c) || (c >= U'0' && c <= U'9')) return true;
  if (is_alphabetic_from(c, U'\u00AA') || is_numeric_from(c, U'\u00B2')) return true;
  switch (c) {
    case U' ':
    case U'-':
    case U'\'':
    case U'\u2019':
    case U'\u02BC':
    case U'.':
    case U'(':
    case U')':
      return true;
    default:
      return false;
  }
}

bool has_lower_case(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_char(text, pos);
    if (c >= U'a' && c <= U'z') return true;
    if (c >= U'\u00AA' && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE)) {
      return true;
    }
  }
  return false;
}

// Number of runs of non-white characters.
std::size_t word_count(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const bool white = is_white(next_char(text, pos));
    if (!white && !in_word) ++words;
    in_word = !white;
  }
  return words;
}

// Requiring a letter first keeps times from passing as names: "12:30 Go" is cut at its colon into
// "12", which fails here. The length test comes before next_char, so an empty name is never read.
bool is_speaker_name(std::string_view name) {
  const std::size_t length = char_count(name);
  if (length < 1 || length > 40 || word_count(name) > 4) return false;
  std::size_t pos = 0;
  const char32_t first = next_char(name, pos);
  if (!is_ascii_letter(first) && !is_alphabetic_from(first, U'\u00AA')) return false;
  for (pos = 0; pos < name.size();) {
    if (!is_name_char(next_char(name, pos))) return false;
  }
  return true;
}

}  // namespace

// The lines are views into `text`, which must outlive them. "a\nb\n" gives "a", "b" and "", and a
// CR before the LF stays in its line.
std::vector<std::string_view> split_at_lf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0;;) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      return lines;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
}

std::string collapse_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t word_start = std::string_view::npos;
  // Closes the open word, if there is one, at byte `end`; npos in word_start means that no word is
  // open. The space goes before a word and only after earlier output, so none leads or trails.
  auto flush = [&](std::size_t end) {
    if (word_start == std::string_view::npos) return;
    if (!out.empty()) out += ' ';
    out.append(text.substr(word_start, end - word_start));
    word_start = std::string_view::npos;
  };
  for (std::size_t pos = 0; pos < text.size();) {
    // next_char moves `pos` past the character, so its start is saved first: it is where a word
    // begins or the previous one ends.
    const std::size_t start = pos;
    if (is_white(next_char(text, pos))) {
      flush(start);
    } else if (word_start == std::string_view::npos) {
      word_start = start;
    }
  }
  flush(text.size());
  return out;
}

// Columns are chosen first, then copied. With header A, B, C and rows {"x", "", "z"} and {"y"},
// columns 0 and 2 stay, giving {A, C}, {"x", "z"} and {"y", ""}. Cells beyond the header's width
// are dropped.
ScriptRows keep_filled_columns(const std::vector<std::string_view>& header,
                               const ScriptRows& rows) {
  std::vector<std::size_t> kept;
  for (std::size_t column = 0; column < header.size(); ++column) {
    for (const auto& row : rows) {
      if (column < row.size() && !is_blank(row[column])) {
        kept.push_back(column);
        break;
      }
    }
  }
  ScriptRows out;
  out.reserve(rows.size() + 1);
  ScriptRow& title = out.emplace_back();
  for (std::size_t column : kept) title.emplace_back(header[column]);
  for (const auto& row : rows) {
    ScriptRow& reduced = out.emplace_back();
    for (std::size_t column : kept) reduced.push_back(column < row.size() ? row[column] : "");
  }
  return out;
}

std::optional<SpeakerSplit> split_speaker(std::string_view text) {
  // Only the first colon cuts, so "Anna: wait: no" gives "Anna" and "wait: no". A tab is tried
  // only in a text with no colon at all.
  std::size_t cut = text.find(':');
  if (cut == std::string_view::npos) cut = text.find('\t');
  if (cut == std::string_view::npos) return std::nullopt;
  const std::string_view name = trim_white_space(text.substr(0, cut));
  const std::string_view rest = trim_white_space(text.substr(cut + 1));
  if (rest.empty() || !is_speaker_name(name)) return std::nullopt;
  return SpeakerSplit{std::string(name), std::string(rest)};
}

// One text adds at most one to a name's count, and names are compared exactly, so "Anna" and
// "ANNA" are counted apart. A single "ANNA" is confirmed; a single "Anna" is not.
std::set<std::string> confirmed_speakers(const std::vector<std::string>& texts) {
  std::map<std::string, std::size_t> counts;
  for (const auto& text : texts) {
    if (auto split = split_speaker(text)) ++counts[std::move(split->name)];
  }
  std::set<std::string> confirmed;
  for (const auto& [name, count] : counts) {
    if (count >= 2 || !has_lower_case(name)) confirmed.insert(name);
  }
  return confirmed;
}

}  // namespace dubdesk
