#pragma once
// The one failure record of the program: a code and an insertion-ordered parameter map.
// Everything that can fail returns Result<T>; nothing is thrown across modules.
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <tl/expected.hpp>
#include <vector>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

struct AppError {
  ErrorCode code = ErrorCode::Internal;
  // Always a JSON object. Setting a key again replaces its value in place, so the key
  // keeps its first position (ordered_json's operator[] does exactly that).
  Json params = Json::object();

  // Builders; each returns the record itself so calls chain:
  //   error_new(ErrorCode::FileUnreadable).with_string("file", name).with_detail(ec)
  AppError&& with_string(std::string_view key, std::string value) &&;
  AppError&& with_number(std::string_view key, std::uint64_t value) &&;
  AppError&& with_detail(std::string_view text) &&;
  AppError&& with_detail(const std::error_code& ec) &&;
  AppError&& with_detail(const AppError& cause) &&;     // the cause's text form
  AppError&& with_detail(const JsonError& failure) &&;  // message, line and column

  bool operator==(const AppError&) const = default;
};

template <class T>
using Result = tl::expected<T, AppError>;
using Status = Result<void>;
using Unexpected = tl::unexpected<AppError>;

AppError error_new(ErrorCode code);
AppError error_internal(std::string_view detail);
AppError error_invalid(std::string_view detail);
// "internal" ("not available in this build"): what a part of the system not built yet answers.
AppError error_unavailable();
// "io" with the operating system's message.
AppError error_io(const std::error_code& ec);
// "internal" with a JSON reading or writing failure's message.
AppError error_from_json(const JsonError& failure);
// "internal" with the message of a failure of the shell or the task runtime.
AppError error_from_text_of(std::string_view message);

// The code text alone when there are no parameters, else the code, one blank and the
// parameters as compact JSON (texts that are not valid UTF-8 shown with U+FFFD).
std::string error_text(const AppError& error);
// The error's "detail" parameter when it is a text; empty otherwise.
std::string error_detail(const AppError& error);
// {"code": …} plus "params" only when the map is not empty.
Json serialize_app_error(const AppError& error);
// The value a failed command answers with: the record's object, or a JSON string with the
// conversion failure's message should the object not be writable as JSON text.
Json error_to_reply(AppError error);

// A dialog title is at most 120 Unicode characters of valid UTF-8, none of them a control
// character (general category Cc, so no line break or tab). Gives the title back unchanged.
Result<std::string> check_dialog_title(std::string title);
std::string join_comma(const std::vector<std::string>& texts);
// The texts with the separator between them.
std::string join_texts(const std::vector<std::string>& texts, std::string_view separator);

}  // namespace dubdesk
