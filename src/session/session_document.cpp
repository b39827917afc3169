/*
 * Turns session.json into a Session and back. Reading parses the text under rules for repeated
 * keys and then maps the value through field tables; writing builds a JSON value with the same key
 * names, so both directions must change together. Repeated keys have to be caught while the text
 * is parsed, because a finished JSON object holds each key once.
 */
#include "session/session_document.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "core/files.hpp"
#include "core/json/record_reader.hpp"

namespace dubdesk {

namespace {

// The order must match LineStatus, since reading casts the index to the enum and writing uses the
// enum as an index: "review" is at 2, as is LineStatus::Review.
constexpr std::array<std::string_view, 5> kStatusTexts = {"todo", "recorded", "review", "approved",
                                                          "retake"};

Read<LineStatus> read_status(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  const std::string& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kStatusTexts.size(); ++i) {
    if (kStatusTexts[i] == text) return static_cast<LineStatus>(i);
  }
  return unknown_variant(text, kStatusTexts);
}

// The key names must agree with those in line_state_value; "short" is the one that differs from
// its member, short_version.
Read<LineState> read_line_state(const Json& value) {
  static constexpr std::array<Field<LineState>, 4> kFields = {{
      {"star", optional_member<&LineState::star, read_text>, false},
      {"short", optional_member<&LineState::short_version, read_bool>, false},
      {"status", optional_member<&LineState::status, read_status>, false},
      {"approved", optional_member<&LineState::approved, read_text>, false},
  }};
  return read_record<LineState>(value, "struct LineState", kFields, RecordForms::ObjectOnly);
}

// Passes voice chains through unchecked; validate_session later requires them to be objects.
Read<Json> any_value(const Json& value) { return value; }

Json line_state_value(const LineState& state) {
  // Starting from an object makes a state without members come out as {} rather than null.
  Json value = Json::object();
  if (state.star) value["star"] = *state.star;
  if (state.short_version) value["short"] = *state.short_version;
  if (state.status) value["status"] = kStatusTexts[static_cast<std::size_t>(*state.status)];
  if (state.approved) value["approved"] = *state.approved;
  return value;
}

// Gives {} for an empty map too, which matters for "lines" and "takes", as they are written even
// when empty.
template <class T, class F>
Json map_value(const std::map<std::string, T>& entries, F&& to_value) {
  Json object = Json::object();
  for (const auto& [key, entry] : entries) object[key] = to_value(entry);
  return object;
}

}  // namespace

JsonReadOptions session_read_options() {
  JsonReadOptions options;
  // The path names the object that holds the key. For ["lines"] the size is 1, so a repeated line
  // id is let through, while ["lines", "L1"] has size 2 and a second "star" there is refused.
  options.refuse_duplicates = [](std::span<const std::string> path) {
    if (path.empty()) return true;                    // the record
    if (path[0] == "lines") return path.size() == 2;  // a line state
    if (path[0] == "takes") return path.size() >= 2;  // take metadata, all through
    return false;                                     // maps and voice chains
  };
  return options;
}

Result<std::optional<Session>> read_session(const std::filesystem::path& path) {
  auto value = read_json_file(path, session_read_options());
  if (!value) return Unexpected(std::move(value.error()));
  // A missing file is a success with an empty optional, which lets callers tell it from a damaged
  // one.
  if (!*value) return std::optional<Session>();
  auto session = session_from_value(**value);
  // The record reader's message does not come with a file, so the name is added here.
  if (!session) {
    return Unexpected(error_new(ErrorCode::FileCorrupt)
                          .with_string("file", file_name_text(path))
                          .with_detail(session.error()));
  }
  return std::optional<Session>(std::move(*session));
}

JsonResult<Session> session_from_value(const Json& value) {
  using S = Session;
  // Maps need a reader for their entries, hence the lambdas; the plain optional members name their
  // reader directly.
  static constexpr std::array<Field<S>, 7> kFields = {{
      {"lines",
       [](S& s, const Json& v) { return assign(s.lines, read_map<LineState>(v, read_line_state)); },
       false},
      {"takes",
       [](S& s, const Json& v) { return assign(s.takes, read_map<TakeMeta>(v, take_meta_from_value)); },
       false},
      {"fx", optional_member<&S::fx, any_value>, false},
      {"refs",
       [](S& s, const Json& v) { return assign(s.refs, read_map<std::string>(v, read_text)); },
       false},
      {"roleFx",
       [](S& s, const Json& v) { return assign(s.role_fx, read_map<Json>(v, any_value)); },
       false},
      {"preroll", optional_member<&S::preroll, read_f64>, false},
      {"tones",
       [](S& s, const Json& v) { return assign(s.tones, read_map<std::string>(v, read_text)); },
       false},
  }};
  return read_record<Session>(value, "struct Session", kFields, RecordForms::ObjectOnly);
}

Json session_to_value(const Session& session) {
  // Serves maps of strings and of JSON values alike. The parentheses matter, as braces could wrap
  // the entry in an array.
  const auto same = [](const auto& entry) { return Json(entry); };
  Json value = Json::object();
  value["lines"] = map_value(session.lines, line_state_value);
  value["takes"] = map_value(session.takes, take_meta_to_value);
  if (session.fx) value["fx"] = *session.fx;
  // Leaving out an empty map loses nothing, because a Session starts with empty maps when it is
  // read back.
  if (!session.refs.empty()) value["refs"] = map_value(session.refs, same);
  if (!session.role_fx.empty()) value["roleFx"] = map_value(session.role_fx, same);
  if (session.preroll) value["preroll"] = float_value(*session.preroll);
  if (!session.tones.empty()) value["tones"] = map_value(session.tones, same);
  return value;
}

Status write_session_json(const std::filesystem::path& path, const Session& session) {
  return write_json_pretty(path, session_to_value(session));
}

AppError error_io_json(const JsonError& failure) {
  return error_new(ErrorCode::Io).with_detail(failure);
}

}  // namespace dubdesk
