/*
 * Reads ASS subtitle text into script rows. read_ass goes through the lines in one pass and keeps
 * two pieces of state: whether it is inside the events section, and the field names from the
 * latest "Format:" line. Those names tell read_dialogue how many values to take from a line and
 * where each one stands, so a format line has to come before the dialogue it describes. Comments
 * and drawings that are left out are counted in `cleaned`.
 */
#include "script/subtitle_readers.hpp"

#include <algorithm>
#include <cctype>

#include "core/utf8_text.hpp"
#include "script/script_text.hpp"
#include "script/subtitle_markup.hpp"

namespace dubdesk {
namespace {

// Lowers the line's characters but not those of kEvents, which therefore has to stay in lower
// case.
bool is_events_header(std::string_view line) {
  constexpr std::string_view kEvents = "[events]";
  return line.size() == kEvents.size() &&
         std::equal(line.begin(), line.end(), kEvents.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// At most `count` values; the last keeps any further commas.
std::vector<std::string> split_values(std::string_view rest, std::size_t count) {
  std::vector<std::string> values;
  // One slot is held back for the rest of the line: with a count of 3, "a, b, c, d" gives "a", "b"
  // and "c, d". Too few commas give fewer values than asked for.
  while (values.size() + 1 < count) {
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) break;
    values.emplace_back(trim_white_space(rest.substr(0, comma)));
    rest.remove_prefix(comma + 1);
  }
  values.emplace_back(trim_white_space(rest));
  return values;
}

// Puts a space in place of each escape, so the words on both sides stay apart; the caller
// collapses doubled spaces.
std::string replace_line_breaks(std::string text) {
  for (std::string_view escape : {"\\N", "\\n", "\\h"}) {
    for (std::size_t pos = text.find(escape); pos != std::string::npos;
         pos = text.find(escape, pos + 1)) {
      text.replace(pos, escape.size(), " ");
    }
  }
  return text;
}

// The row of one "Dialogue:" line; none when it is skipped or dropped.
std::optional<ScriptRow> read_dialogue(std::string_view rest,
                                       const std::vector<std::string>& fields,
                                       CleanedCounts& cleaned) {
  if (fields.empty()) return std::nullopt;
  // The last field takes the rest of the line, so commas in the spoken text survive when the
  // format names Text last.
  const std::vector<std::string> values = split_values(rest, fields.size());
  if (values.size() < fields.size()) return std::nullopt;
  const std::string raw = ass_field(fields, values, "text");
  if (has_drawing_tag(raw)) {
    ++cleaned.drawings;
    return std::nullopt;
  }
  std::string text = collapse_spaces(strip_markup(replace_line_breaks(raw), cleaned.tags));
  // Checked again on the cleaned text, because the first check looks for a tag and this one for
  // the commands themselves.
  if (is_drawing_commands(text)) {
    ++cleaned.drawings;
    return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::string role = ass_field(fields, values, "name");
  if (role.empty()) role = ass_field(fields, values, "actor");
  return ScriptRow{ass_time_text(ass_field(fields, values, "start")),
                   ass_time_text(ass_field(fields, values, "end")), std::move(role),
                   std::move(text), ass_field(fields, values, "style")};
}

std::string pad_left(std::string_view part, std::size_t width) {
  const std::size_t length = char_count(part);
  return std::string(length < width ? width - length : 0, '0') + std::string(part);
}

}  // namespace

std::vector<std::string> ass_format_fields(std::string_view rest) {
  std::vector<std::string> fields;
  // With npos as the count the loop never holds back a slot, so the line is split at every comma.
  for (std::string_view part : split_values(rest, std::string_view::npos)) {
    std::string field(part);
    for (char& c : field) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fields.push_back(std::move(field));
  }
  return fields;
}

std::string ass_field(const std::vector<std::string>& fields,
                      const std::vector<std::string>& values, std::string_view wanted) {
  const auto it = std::find(fields.begin(), fields.end(), wanted);
  const auto index = static_cast<std::size_t>(it - fields.begin());
  // An unknown field and a missing value both give an empty string, which lets read_dialogue try
  // "actor" after "name".
  return it != fields.end() && index < values.size() ? values[index] : std::string();
}

// Rewrites "0:01:02.5" as "00:01:02,500". The fraction is cut or filled with zeros on the right to
// three digits; text without exactly three colon-separated parts comes back unchanged.
std::string ass_time_text(std::string_view text) {
  const std::size_t dot = text.find('.');
  const std::string_view left = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "0" : text.substr(dot + 1);
  std::vector<std::string_view> parts;
  for (std::size_t pos = 0;;) {
    const std::size_t colon = left.find(':', pos);
    parts.push_back(left.substr(pos, colon - pos));
    if (colon == std::string_view::npos) break;
    pos = colon + 1;
  }
  if (parts.size() != 3) return std::string(text);
  std::string millis(first_chars(fraction, 3));
  // first_chars leaves at most three characters, so the subtraction cannot wrap below zero.
  millis.append(3 - char_count(millis), '0');
  return pad_left(parts[0], 2) + ":" + pad_left(parts[1], 2) + ":" + pad_left(parts[2], 2) +
         "," + millis;
}

ScriptRows read_ass(std::string_view text, CleanedCounts& cleaned) {
  bool in_events = false;
  std::vector<std::string> fields;
  ScriptRows rows;
  for (std::string_view raw : split_at_lf(text)) {
    const std::string_view line = trim_white_space(raw);
    if (line.starts_with('[')) {
      in_events = is_events_header(line);
      continue;
    }
    if (!in_events) continue;
    if (line.starts_with("Format:")) {
      fields = ass_format_fields(line.substr(7));
    } else if (line.starts_with("Comment:")) {
      ++cleaned.comments;
    } else if (line.starts_with("Dialogue:")) {
      if (auto row = read_dialogue(line.substr(9), fields, cleaned)) rows.push_back(*row);
    }
  }
  // The headings follow the order in which read_dialogue fills a row; change both together.
  return keep_filled_columns({"Start", "End", "Role", "Text", "Style"}, rows);
}

}  // namespace dubdesk
