#include "core/command/raw_body.hpp"

#include "core/utf8.hpp"

namespace dubdesk {

namespace {

int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

Result<std::string> request_header(const Invocation& call, std::string_view name) {
  const std::string* value = call.header(name);
  bool visible = value != nullptr;
  for (std::size_t i = 0; visible && i < value->size(); ++i) {
    const auto byte = static_cast<unsigned char>((*value)[i]);
    visible = byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  }
  if (!visible) return Unexpected(error_invalid("no header " + std::string(name)));
  std::string decoded;
  decoded.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    if ((*value)[i] != '%') {
      decoded.push_back((*value)[i]);
      continue;
    }
    const int high = i + 1 < value->size() ? hex_digit((*value)[i + 1]) : -1;
    const int low = i + 2 < value->size() ? hex_digit((*value)[i + 2]) : -1;
    if (high < 0 || low < 0) return Unexpected(error_invalid("bad escape"));
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (utf8_lossy(decoded) != decoded) return Unexpected(error_invalid("bad utf-8"));
  return decoded;
}

Result<std::string_view> require_wav_body(const Invocation& call) {
  if (!call.has_body) return Unexpected(error_invalid("expected a WAV body"));
  return std::string_view(reinterpret_cast<const char*>(call.body.data()), call.body.size());
}

}  // namespace dubdesk
