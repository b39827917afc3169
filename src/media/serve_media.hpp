#pragma once
// Serving one media request: the method, the path's allow-list, the file (whole, or one
// byte range) opened for the reply to stream, and the fixed reply headers. It only ever
// reads.
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "media/media_reply.hpp"

namespace dubdesk {

// The request as the transport hands it over (its body is never used).
struct SchemeRequest {
  std::string method;
  std::string uri;  // path and query, exactly as received
  MediaHeaders headers;
};

// One-shot: delivers the reply to the page.
using MediaResponder = std::function<void(MediaReply)>;

struct MediaRequest {
  SchemeRequest request;
  std::filesystem::path library;  // as it was when the request arrived
  MediaResponder responder;
};

// The largest file sent whole, and the largest range reply.
inline constexpr std::uint64_t kMaxWholeFile = 134'217'728;
inline constexpr std::uint64_t kMaxRangeReply = 4'194'304;

// Builds the reply to the request and hands it to its responder. `allowed_origins` are
// the page origins that get cross-origin headers.
void serve_media(MediaRequest& request, std::span<const std::string> allowed_origins);

}  // namespace dubdesk
