#include "media/media_reply.hpp"

#include <algorithm>
#include <cctype>

namespace dubdesk {

const std::string* find_header(const MediaHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (std::equal(key.begin(), key.end(), name.begin(), name.end(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return &value;
    }
  }
  return nullptr;
}

MediaReply text_reply(int status, std::string_view text) {
  return MediaReply{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::string(text), {}};
}

}  // namespace dubdesk
