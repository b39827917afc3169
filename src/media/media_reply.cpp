/*
 * Finds headers by name, the first match winning, and builds short text replies.
 */
#include "media/media_reply.hpp"

#include <algorithm>

#include "core/ascii_case.hpp"

namespace dubdesk {

const std::string* find_header(const MediaHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, name)) {
      // Points into the list, so it must not be used after the list changes or goes.
      return &value;
    }
  }
  return nullptr;
}

MediaReply text_reply(int status, std::string_view text) {
  return MediaReply{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::string(text), {}};
}

}  // namespace dubdesk
