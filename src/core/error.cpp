/*
 * Makes the failure records the program hands around, gives them back as text or JSON, and adds a
 * title check and two joining helpers. A record starts in error_new with its code, gains
 * parameters through the rvalue builders, and leaves as one line of text through error_text or as
 * a JSON object through serialize_app_error. The with_detail overloads all end in with_string
 * under the key "detail", which error_detail reads back.
 */
#include "core/error.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "core/json/writer.hpp"
#include "core/utf8.hpp"

namespace dubdesk {
namespace {

// A copy of a value whose texts (keys included) are valid UTF-8, so that it can always be
// written as JSON text.
Json repaired(const Json& value) {
  if (value.is_string()) return utf8_lossy(value.get_ref<const std::string&>());
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(repaired(element));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    // Two keys that differ only in their ill-formed bytes can become the same repaired key; the
    // later member's value then replaces the earlier one.
    for (const auto& [key, member] : value.items()) out[utf8_lossy(key)] = repaired(member);
    return out;
  }
  return value;
}

AppError with_code_and_detail(ErrorCode code, std::string detail) {
  return error_new(code).with_string("detail", std::move(detail));
}

}  // namespace

// The result refers to the record it was called on, so a chain that starts from a temporary must
// be moved into an AppError within the same statement. Keeping the bare reference would leave it
// dangling.
AppError&& AppError::with_string(std::string_view key, std::string value) && {
  params[std::string(key)] = std::move(value);
  return std::move(*this);
}

AppError&& AppError::with_number(std::string_view key, std::uint64_t value) && {
  params[std::string(key)] = value;
  return std::move(*this);
}

AppError&& AppError::with_detail(std::string_view text) && {
  return std::move(*this).with_string("detail", std::string(text));
}

AppError&& AppError::with_detail(const std::error_code& ec) && {
  return std::move(*this).with_string("detail", ec.message());
}

AppError&& AppError::with_detail(const AppError& cause) && {
  // The cause is flattened into one string: an "io" error whose detail is "x" becomes the text io
  // {"detail":"x"}.
  return std::move(*this).with_string("detail", error_text(cause));
}

AppError&& AppError::with_detail(const JsonError& failure) && {
  return std::move(*this).with_string("detail", json_error_text(failure));
}

AppError error_new(ErrorCode code) { return AppError{code}; }

AppError error_internal(std::string_view detail) {
  return with_code_and_detail(ErrorCode::Internal, std::string(detail));
}

AppError error_invalid(std::string_view detail) {
  return with_code_and_detail(ErrorCode::RequestInvalid, std::string(detail));
}

AppError error_unavailable() { return error_internal("not available in this build"); }

AppError error_io(const std::error_code& ec) {
  return with_code_and_detail(ErrorCode::Io, ec.message());
}

AppError error_from_json(const JsonError& failure) {
  return with_code_and_detail(ErrorCode::Internal, json_error_text(failure));
}

AppError error_from_text_of(std::string_view message) {
  return with_code_and_detail(ErrorCode::Internal, std::string(message));
}

std::string error_text(const AppError& error) {
  std::string text(error_code(error.code));
  if (error.params.empty()) return text;
  text += ' ';
  // A write that fails may already have appended part of its output, so the text is cut back to
  // here (3 for "io ") before the repaired copy is written.
  const std::size_t code_end = text.size();
  if (!json_write(text, error.params, JsonLayout::Compact)) {
    text.resize(code_end);
    (void)json_write(text, repaired(error.params), JsonLayout::Compact);
  }
  return text;
}

std::string error_detail(const AppError& error) {
  // The type is checked because with_number can put a number under this key too.
  const auto detail = error.params.find("detail");
  return detail != error.params.end() && detail->is_string() ? detail->get<std::string>() : "";
}

Json serialize_app_error(const AppError& error) {
  Json value = Json::object();
  value["code"] = std::string(error_code(error.code));
  if (!error.params.empty()) value["params"] = error.params;
  return value;
}

Json error_to_reply(AppError error) {
  Json value = serialize_app_error(error);
  // The text is made only to learn whether the object can be written, then dropped.
  if (auto text = json_text(value, JsonLayout::Compact); !text) {
    return Json(json_error_text(text.error()));
  }
  return value;
}

Result<std::string> check_dialog_title(std::string title) {
  constexpr std::size_t kMaxCharacters = 120;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(title.data());
  const auto length = static_cast<std::int32_t>(title.size());
  std::size_t characters = 0;
  std::int32_t i = 0;
  while (i < length) {
    UChar32 scalar;
    // U8_NEXT moves i past one whole sequence and gives a negative scalar for ill-formed bytes.
    // The count is of code points, not bytes: 120 two-byte letters (240 bytes) pass, while a 121st
    // character is refused. An empty title passes, as the loop never runs.
    U8_NEXT(bytes, i, length, scalar);
    // Bytes that are not UTF-8 cannot be shown as a title either.
    if (scalar < 0 || u_charType(scalar) == U_CONTROL_CHAR || ++characters > kMaxCharacters) {
      return tl::unexpected(error_invalid("a dialog title is one line of up to 120 characters"));
    }
  }
  return title;
}

std::string join_comma(const std::vector<std::string>& texts) { return join_texts(texts, ", "); }

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // An empty text keeps its separators: "a", "" and "b" joined by ", " give "a, , b".
    if (i > 0) joined += separator;
    joined += texts[i];
  }
  return joined;
}

}  // namespace dubdesk
