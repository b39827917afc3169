/*
 * Splits delimited text into rows of fields in a single pass, guessing the separator from the
 * first non-blank line if the caller gives none. A quoted flag decides whether separators and line
 * ends are structure or field content.
 */
#include "script/sheets/read_delimited.hpp"

#include <string>
#include <utility>

#include "core/utf8_text.hpp"

namespace dubdesk {

char sniff_delimiter(std::string_view text) {
  std::string_view line;
  // The bound includes text.size() so that empty text or an empty last line is still looked at;
  // begin then becomes size + 1 and ends the loop.
  for (std::size_t begin = 0; begin <= text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    if (!is_blank(text.substr(begin, end - begin))) {
      line = text.substr(begin, end - begin);
      break;
    }
    begin = end + 1;
  }
  std::size_t semicolons = 0;
  std::size_t commas = 0;
  std::size_t tabs = 0;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      // A doubled quote toggles twice and so leaves the state unchanged. In a;"b,c,d";e this
      // counts two semicolons and no commas.
      quoted = !quoted;
    } else if (!quoted) {
      semicolons += c == ';';
      commas += c == ',';
      tabs += c == '\t';
    }
  }
  if (semicolons == 0 && commas == 0 && tabs == 0) return ',';
  if (semicolons >= commas && semicolons >= tabs) return ';';
  return tabs >= commas ? '\t' : ',';
}

ScriptRows read_delimited(std::string_view text, std::optional<char> delimiter) {
  const char separator = delimiter.value_or(sniff_delimiter(text));
  ScriptRows rows;
  ScriptRow row;
  std::string field;
  bool quoted = false;
  // Not quoted: the delimiter, LF and an opening quote are special.
  auto unquoted = [&](char c) {
    if (c == separator) {
      row.push_back(std::exchange(field, {}));
    } else if (c == '\n') {
      row.push_back(std::exchange(field, {}));
      rows.push_back(std::exchange(row, {}));
    } else if (c == '"' && is_blank(field)) {
      field.clear();
      quoted = true;
    } else {
      field += c;
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!quoted) {
      unquoted(c);
    } else if (c != '"') {
      field += c;
    } else if (i + 1 < text.size() && text[i + 1] == '"') {
      field += '"';
      ++i;
    } else {
      // Characters after the closing quote join the same field: "a"b gives ab.
      quoted = false;
      if (i + 1 < text.size()) unquoted(text[++i]);
    }
  }
  // Stores a last row that has no line end; text ending in LF gets no extra row. For "a," the row
  // is already non-empty, so its empty second field is kept.
  if (!field.empty() || !row.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace dubdesk
