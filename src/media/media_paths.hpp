#pragma once
// Which project files the media server may answer: the request path's project id and
// relative path, checked against a fixed list of shapes.
#include <optional>
#include <string_view>

namespace dubdesk {

struct MediaTarget {
  std::string_view project;   // slices of the request's URI
  std::string_view relative;  // "/" separators kept
};

// The project id and relative path of a request URI (query ignored, no percent-decoding,
// leading "/" stripped), when the id obeys the id rule and the path is one of the media
// files of a project; none otherwise.
std::optional<MediaTarget> media_target(std::string_view uri);

// "video/mp4", "audio/flac" or "audio/wav" by the relative path's ending.
std::string_view media_content_type(std::string_view relative);

}  // namespace dubdesk
