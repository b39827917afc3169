#pragma once
// The parts of a raw-body request: its "x-" headers and its body bytes.
#include <string>
#include <string_view>

#include "core/command/invocation.hpp"
#include "core/error.hpp"

namespace dubdesk {

// The header's percent-decoded text. "request.invalid" with the detail "no header <name>"
// when it is missing or holds a byte other than a tab or 0x20..0x7E, "bad escape" for a
// "%" not followed by two hexadecimal digits, "bad utf-8" when the decoded bytes are not
// UTF-8. An empty value gives empty text.
Result<std::string> request_header(const Invocation& call, std::string_view name);

// The body's bytes; "request.invalid" "expected a WAV body" when JSON arguments came instead.
Result<std::string_view> require_wav_body(const Invocation& call);

}  // namespace dubdesk
