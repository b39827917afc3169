#include "session/session_document.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "core/files.hpp"
#include "core/json/record_reader.hpp"

namespace dubdesk {

namespace {

constexpr std::array<std::string_view, 7> kSessionKeys = {"lines",  "takes",   "fx",   "refs",
                                                          "roleFx", "preroll", "tones"};
constexpr std::array<std::string_view, 4> kLineKeys = {"star", "short", "status", "approved"};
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

Read<LineState> read_line_state(const Json& value) {
  if (!value.is_object()) return invalid_type(value, "struct LineState");
  LineState state;
  auto read = read_fields(value, {"struct LineState", kLineKeys, 0, 0},
                          [&state](std::size_t index, const Json& member) -> Read<void> {
                            switch (index) {
                              case 0:
                                return assign_optional(state.star, member, read_text);
                              case 1:
                                return assign_optional(state.short_version, member, read_bool);
                              case 2:
                                return assign_optional(state.status, member, read_status);
                              default:
                                return assign_optional(state.approved, member, read_text);
                            }
                          });
  if (!read) return tl::unexpected(std::move(read.error()));
  return state;
}

Read<Json> any_value(const Json& value) { return value; }

Read<double> read_preroll(const Json& value) { return read_f64(value); }

Json line_state_value(const LineState& state) {
  Json value = Json::object();
  if (state.star) value["star"] = *state.star;
  if (state.short_version) value["short"] = *state.short_version;
  if (state.status) value["status"] = kStatusTexts[static_cast<std::size_t>(*state.status)];
  if (state.approved) value["approved"] = *state.approved;
  return value;
}

template <class T, class F>
Json map_value(const std::map<std::string, T>& entries, F&& to_value) {
  Json object = Json::object();
  for (const auto& [key, entry] : entries) object[key] = to_value(entry);
  return object;
}

}  // namespace

JsonReadOptions session_read_options() {
  JsonReadOptions options;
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
  if (!*value) return std::optional<Session>();
  auto session = session_from_value(**value);
  if (!session) {
    return Unexpected(error_new(ErrorCode::FileCorrupt)
                          .with_string("file", file_name_text(path))
                          .with_detail(session.error()));
  }
  return std::optional<Session>(std::move(*session));
}

JsonResult<Session> session_from_value(const Json& value) {
  if (!value.is_object()) return invalid_type(value, "struct Session");
  Session session;
  auto read = read_fields(
      value, {"struct Session", kSessionKeys, 0, 0},
      [&session](std::size_t index, const Json& member) -> Read<void> {
        switch (index) {
          case 0:
            return assign(session.lines, read_map<LineState>(member, read_line_state));
          case 1:
            return assign(session.takes, read_map<TakeMeta>(member, take_meta_from_value));
          case 2:
            return assign_optional(session.fx, member, any_value);
          case 3:
            return assign(session.refs, read_map<std::string>(member, read_text));
          case 4:
            return assign(session.role_fx, read_map<Json>(member, any_value));
          case 5:
            return assign_optional(session.preroll, member, read_preroll);
          default:
            return assign(session.tones, read_map<std::string>(member, read_text));
        }
      });
  if (!read) return tl::unexpected(std::move(read.error()));
  return session;
}

Json session_to_value(const Session& session) {
  const auto same = [](const auto& entry) { return Json(entry); };
  Json value = Json::object();
  value["lines"] = map_value(session.lines, line_state_value);
  value["takes"] = map_value(session.takes, take_meta_to_value);
  if (session.fx) value["fx"] = *session.fx;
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
