#pragma once
// One reply of the media server: status, headers in insertion order, and its body: a short
// text held in memory, or a stretch of an open file that is streamed when the reply is sent.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/unique_fd.hpp"

namespace dubdesk {

using MediaHeaders = std::vector<std::pair<std::string, std::string>>;

// `length` bytes of `file` from `first` on.
struct FileStretch {
  UniqueFd file;
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

struct MediaReply {
  int status = 0;
  MediaHeaders headers;
  std::string body;
  FileStretch file;  // the body instead of `body` when its descriptor is open
};

// The value of the first header of that name (names compared without regard to ASCII
// case); null when there is none.
const std::string* find_header(const MediaHeaders& headers, std::string_view name);

// Status, one Content-Type "text/plain; charset=utf-8" and the text as body.
MediaReply text_reply(int status, std::string_view text);

}  // namespace dubdesk
