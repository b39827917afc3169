#pragma once
// Sending one media reply over a connected socket: the head, then the body. A file body is
// read and sent a chunk at a time through one small buffer, so a reply costs the same
// memory whatever its length and a reader that stops reading holds no more than that.
#include <cstddef>

#include "media/media_reply.hpp"

namespace dubdesk {

inline constexpr std::size_t kStreamChunk = 65536;
// A reader that takes no byte for this long is given up.
inline constexpr int kSendStallMilliseconds = 60'000;

// Sends the reply's head (with "Connection: close" when `close`) and, unless `head_only`,
// its body. When the first chunk of a file body cannot be read, a 500 "read failed" goes
// out in place of the reply. True when everything was sent as framed; false when the
// socket failed, the reader stalled, or the file ended or failed after the head was sent
// (the connection must then end: its stream no longer matches the head).
bool send_reply(int socket, const MediaReply& reply, bool head_only, bool close);

}  // namespace dubdesk
