#pragma once
// Plain lines that may start with a time or time range and a speaker label.
#include <optional>
#include <string>
#include <string_view>

#include "script/script_grid.hpp"

namespace dubdesk {

struct LeadingTime {
  std::string time;  // the time token
  std::string rest;  // what follows it
};

// A time token at the start of the text (after white space): digits and ":;.,", holding a
// ":", beginning with a digit, at most 13 bytes; none otherwise.
std::optional<LeadingTime> leading_time(std::string_view text);

struct TimedLine {
  bool blank = false;  // the blank-line marker; the other fields are then empty
  std::string start;
  std::string end;
  std::string text;
};

TimedLine parse_timed_line(std::string_view line);

// "Start", "End", "Role", "Text" rows (only the filled columns): a speech runs on over the
// following lines until a blank line, a start time or a confirmed speaker label.
ScriptRows read_timed_lines(std::string_view text);

}  // namespace dubdesk
