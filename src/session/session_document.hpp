#pragma once
// session.json: the project's working state beside its script. For each line the chosen
// take, the short-version flag, the review status and the approved take; the metadata of
// every take under its file name; the voice chains; each role's reference take and room
// tone; the pre-roll. The record refuses unknown and repeated keys; its maps keep their
// keys in ascending byte order and a repeated map key keeps the later value.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "core/json/reader.hpp"
#include "takes/take_meta.hpp"

namespace dubdesk {

enum class LineStatus { Todo, Recorded, Review, Approved, Retake };

struct LineState {
  std::optional<std::string> star;    // the chosen take's file name
  std::optional<bool> short_version;  // "short": the line's short text is read
  std::optional<LineStatus> status;
  std::optional<std::string> approved;  // the approved take's file name
  bool operator==(const LineState&) const = default;
};

struct Session {
  std::map<std::string, LineState> lines;    // line id -> state
  std::map<std::string, TakeMeta> takes;     // take file name -> metadata
  std::optional<Json> fx;                    // the project's voice chain
  std::map<std::string, std::string> refs;   // role id -> reference take
  std::map<std::string, Json> role_fx;       // "roleFx": role id -> voice chain
  std::optional<double> preroll;             // seconds
  std::map<std::string, std::string> tones;  // role id -> room-tone file name
  bool operator==(const Session&) const = default;
};

// Text reader options for session.json: the record, its line states and take metadata
// refuse a repeated key; the maps and the voice chains keep the later value.
JsonReadOptions session_read_options();

// None when the file does not exist; "file.unreadable" when it cannot be read,
// "file.corrupt" when it is no session record (both with "file" and "detail").
Result<std::optional<Session>> read_session(const std::filesystem::path& path);

// The record of a parsed value, or the reader's message.
JsonResult<Session> session_from_value(const Json& value);

// "lines" and "takes" always, "fx" and "preroll" when present, "refs", "roleFx" and
// "tones" when not empty; line states with only their present members.
Json session_to_value(const Session& session);

// Replaces the file with session_to_value in the pretty layout and a final line feed.
Status write_session_json(const std::filesystem::path& path, const Session& session);

// "io" with the JSON failure's text.
AppError error_io_json(const JsonError& failure);

}  // namespace dubdesk
