/*
 * Turns plain text into script rows in two passes. The first parses each line on its own into
 * start, end and text, and collects the texts of the non-blank lines, from which the confirmed
 * speakers are worked out. Only then can the second pass tell a speaker label from other words
 * that split the same way, and join continuation lines to the row above.
 */
#include "script/timed_lines.hpp"

#include <set>

#include "core/utf8_text.hpp"
#include "script/script_text.hpp"

namespace dubdesk {
namespace {

constexpr std::string_view kEnDash = "\u2013";
constexpr std::string_view kEmDash = "\u2014";

// Finds where the fully trimmed view begins and cuts the original there, so trailing white space
// stays. This needs trim_white_space to return a view into the same text.
std::string_view trim_start(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  return trimmed.empty() ? trimmed : text.substr(trimmed.data() - text.data());
}

bool is_time_char(char c) {
  return (c >= '0' && c <= '9') || c == ':' || c == ';' || c == '.' || c == ',';
}

// Skips leading characters that are either one of the ASCII `singles` or a dash.
std::string_view skip_dashes(std::string_view text, std::string_view singles) {
  for (;;) {
    if (!text.empty() && singles.find(text[0]) != std::string_view::npos) {
      text.remove_prefix(1);
    } else if (text.starts_with(kEnDash) || text.starts_with(kEmDash)) {
      // Both dashes take three bytes in UTF-8, so one size serves for either.
      text.remove_prefix(kEnDash.size());
    } else {
      return text;
    }
  }
}

}  // namespace

std::optional<LeadingTime> leading_time(std::string_view text) {
  text = trim_start(text);
  std::size_t length = 0;
  while (length < text.size() && is_time_char(text[length])) ++length;
  std::string_view token = text.substr(0, length);
  // Closing punctuation goes back to the rest: "0:05." gives "0:05" and ".". "12:" shrinks to
  // "12", which holds no colon and so is no time.
  while (!token.empty() && (token.back() == '.' || token.back() == ',' || token.back() == ':')) {
    token.remove_suffix(1);
  }
  if (token.empty() || token.size() > 13 || token.find(':') == std::string_view::npos ||
      token[0] < '0' || token[0] > '9') {
    return std::nullopt;
  }
  return LeadingTime{std::string(token), std::string(text.substr(token.size()))};
}

TimedLine parse_timed_line(std::string_view line) {
  TimedLine parsed;
  if (is_blank(line)) {
    parsed.blank = true;
    return parsed;
  }
  auto start = leading_time(line);
  if (!start) {
    parsed.text = std::string(trim_white_space(line));
    return parsed;
  }
  parsed.start = std::move(start->time);
  std::string_view rest = start->rest;
  std::string_view after_start = trim_start(rest);
  while (after_start.starts_with("-->")) after_start.remove_prefix(3);
  // Without an end time, rest still begins right after the start, so "0:05 - Hello" keeps "Hello"
  // as its text.
  auto end = leading_time(skip_dashes(after_start, "-"));
  if (end) {
    parsed.end = std::move(end->time);
    rest = end->rest;
  }
  parsed.text = std::string(trim_white_space(skip_dashes(rest, " \t-")));
  return parsed;
}

ScriptRows read_timed_lines(std::string_view text) {
  std::vector<TimedLine> lines;
  std::vector<std::string> texts;
  for (std::string_view line : split_at_lf(text)) {
    TimedLine parsed = parse_timed_line(line);
    if (!parsed.blank) texts.push_back(parsed.text);
    lines.push_back(std::move(parsed));
  }
  const std::set<std::string> speakers = confirmed_speakers(texts);

  ScriptRows rows;
  bool open = false;
  for (auto& line : lines) {
    if (line.blank) {
      open = false;
      continue;
    }
    std::string role;
    std::string line_text = std::move(line.text);
    // An unconfirmed label stays part of the text.
    if (auto split = split_speaker(line_text); split && speakers.contains(split->name)) {
      role = std::move(split->name);
      line_text = std::move(split->rest);
    }
    // A line is joined only to a row that has a role; under a row without one it starts its own
    // row.
    if (role.empty() && open && line.start.empty() && !rows.empty() && !rows.back()[2].empty()) {
      rows.back()[3] += ' ';
      rows.back()[3] += line_text;
      continue;
    }
    rows.push_back({std::move(line.start), std::move(line.end), std::move(role),
                    std::move(line_text)});
    open = true;
  }
  return keep_filled_columns({"Start", "End", "Role", "Text"}, rows);
}

}  // namespace dubdesk
