#include "script/subtitle_markup.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "script/script_text.hpp"

namespace dubdesk {
namespace {

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0;;) {
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The syntax of a decimal floating-point parser: sign, digits with an optional fraction
// (at least one digit in all), optional exponent; or inf, infinity, nan in any case.
bool is_number_word(std::string_view word) {
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.remove_prefix(1);
  if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity") ||
      equals_ignoring_case(word, "nan")) {
    return true;
  }
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < word.size() && is_digit(word[i])) ++i, ++digits;
  if (i < word.size() && word[i] == '.') {
    ++i;
    while (i < word.size() && is_digit(word[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    ++i;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < word.size() && is_digit(word[i])) ++i;
    if (i == exponent_start) return false;
  }
  return i == word.size();
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the tag that `text` starts with, up to and including its ">"; 0 when its
// "<" opens no tag and stays text ("I <3 you", "x < 5"). A tag is a name that starts with a
// letter, after an optional "/" ("<i>", "</font>", "<v Anna>", "<c.loud>"), or a WebVTT
// timestamp ("<00:01.500>").
std::size_t tag_length(std::string_view text) {
  const std::size_t close = text.find('>');
  if (close == std::string_view::npos) return 0;
  const std::string_view inside = text.substr(1, close - 1);
  if (inside.find('<') != std::string_view::npos) return 0;
  const std::size_t name = inside.starts_with('/') ? 1 : 0;
  if (name < inside.size() && is_ascii_letter(inside[name])) return close + 1;
  const bool timestamp = !inside.empty() && is_digit(inside[0]) &&
                         inside.find_first_not_of("0123456789:.") == std::string_view::npos;
  return timestamp ? close + 1 : 0;
}

bool is_command_letter(std::string_view word) {
  return word.size() == 1 &&
         std::string_view("bclmnpsBCLMNPS").find(word[0]) != std::string_view::npos;
}

}  // namespace

std::string strip_markup(std::string_view text, std::uint64_t& tags) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '{') {
      // A span left open runs to the end of the text.
      ++tags;
      const std::size_t close = text.find('}', i + 1);
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else if (const std::size_t length = c == '<' ? tag_length(text.substr(i)) : 0; length > 0) {
      ++tags;
      i += length;
    } else {
      kept += c;
      ++i;
    }
  }
  std::string out = replace_all(kept, "&lt;", "<");
  out = replace_all(out, "&gt;", ">");
  out = replace_all(out, "&nbsp;", " ");
  return replace_all(out, "&amp;", "&");
}

bool has_drawing_tag(std::string_view text) {
  for (std::size_t pos = text.find("\\p"); pos != std::string_view::npos;
       pos = text.find("\\p", pos + 1)) {
    if (pos + 2 < text.size() && text[pos + 2] >= '1' && text[pos + 2] <= '9') return true;
  }
  return false;
}

bool is_drawing_commands(std::string_view text) {
  const std::string words = collapse_spaces(text);
  std::vector<std::string_view> parts;
  for (std::size_t pos = 0; pos < words.size();) {
    const std::size_t end = std::min(words.find(' ', pos), words.size());
    parts.push_back(std::string_view(words).substr(pos, end - pos));
    pos = end + 1;
  }
  if (parts.size() < 3 || (parts[0] != "m" && parts[0] != "M")) return false;
  return std::all_of(parts.begin() + 1, parts.end(), [](std::string_view word) {
    return is_command_letter(word) || is_number_word(word);
  });
}

}  // namespace dubdesk
