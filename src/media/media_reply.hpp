#pragma once
// One reply of the media server: status, headers in insertion order, the complete body.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dubdesk {

using MediaHeaders = std::vector<std::pair<std::string, std::string>>;

struct MediaReply {
  int status = 0;
  MediaHeaders headers;
  std::string body;
};

// The value of the first header of that name (names compared without regard to ASCII
// case); null when there is none.
const std::string* find_header(const MediaHeaders& headers, std::string_view name);

// Status, one Content-Type "text/plain; charset=utf-8" and the text as body.
MediaReply text_reply(int status, std::string_view text);

}  // namespace dubdesk
