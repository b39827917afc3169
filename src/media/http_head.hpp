#pragma once
// The head of one HTTP/1.x request as the loopback media listener reads it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "media/media_reply.hpp"

namespace dubdesk {

inline constexpr std::size_t kMaxRequestHead = 16384;

struct HttpRequestHead {
  std::string method;
  std::string target;  // as received
  bool http10 = false;
  MediaHeaders headers;  // in order, names as sent
};

// The request line and header lines of `head` (everything before the blank line, without
// the final CRLF CRLF); none when any line breaks HTTP/1.x syntax, or when Host is missing
// or repeated.
std::optional<HttpRequestHead> parse_request_head(std::string_view head);

// Whether the connection must close after the reply: HTTP/1.0, "Connection: close", or a
// request body (never read, so the stream cannot be trusted after it).
bool closes_after_reply(const HttpRequestHead& head);

// The status line and header lines of a reply, ending with the blank line; adds the
// framing the reply itself lacks (Content-Length, and "Connection: close" when asked).
std::string reply_head_text(const MediaReply& reply, bool close);

}  // namespace dubdesk
