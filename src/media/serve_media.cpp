/*
 * Turns a request into a reply in a fixed order: method, path, file, range, headers, each failing
 * step returning its own status. The file is opened once, and the same descriptor is checked,
 * measured and then moved into the reply, so the headers and the streamed bytes concern one file
 * even if its path is replaced meanwhile. No file bytes are read here; the reply carries the
 * descriptor and the stretch to send.
 */
#include "media/serve_media.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "core/open_beneath.hpp"
#include "core/unique_fd.hpp"
#include "media/byte_range.hpp"
#include "media/media_paths.hpp"

namespace dubdesk {
namespace {

// Tab and printable ASCII only; empty text passes. A Range header that fails counts as absent, and
// an Origin that fails gets no cross-origin headers.
bool is_visible_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 32 && byte <= 126);
  });
}

// Only a regular file, beneath the library and never through a link on the way (a linked
// project folder or subfolder could point anywhere); a FIFO or device would block or
// stream forever.
UniqueFd open_media_file(const std::filesystem::path& library, const MediaTarget& target) {
  const UniqueFd folder(::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return UniqueFd();
  const std::string relative = std::string(target.project) + "/" + std::string(target.relative);
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, since the file type is only
  // known afterwards from fstat. O_NOCTTY keeps a terminal from becoming the process's controlling
  // one.
  UniqueFd file = open_beneath(folder.get(), relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return UniqueFd();
  return file;
}

MediaReply media_reply(const MediaRequest& call, std::span<const std::string> allowed_origins) {
  const SchemeRequest& request = call.request;
  const bool head = request.method == "HEAD";
  if (!head && request.method != "GET") return text_reply(405, "method");

  const auto target = media_target(request.uri);
  if (!target) return text_reply(404, "not found");
  UniqueFd file = open_media_file(call.library, *target);
  if (!file) return text_reply(404, "not found");
  struct stat info {};
  const std::uint64_t size =
      ::fstat(file.get(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;

  const std::string* range_header = find_header(request.headers, "Range");
  if (range_header != nullptr && !is_visible_text(*range_header)) range_header = nullptr;
  std::optional<ByteRange> range;
  if (range_header == nullptr) {
    if (size > kMaxWholeFile) return text_reply(413, "too large without a range");
    // An empty file leaves `range` unset, which gives a 200 with length 0 and no file attached.
    if (size > 0) range = ByteRange{0, size - 1};
  } else {
    range = parse_range(*range_header, size);
    if (!range) {
      return MediaReply{416, {{"Content-Range", "bytes */" + std::to_string(size)}}, {}, {}};
    }
    // A range may be answered in part: bytes 0 to 9999999 become 0 to 4194303, and Content-Range
    // tells the client where the reply stopped.
    range->last = std::min(range->last, range->first + kMaxRangeReply - 1);
  }
  const std::uint64_t length = range ? range->last - range->first + 1 : 0;

  MediaReply reply{range_header != nullptr ? 206 : 200, {}, {}, {}};
  // For HEAD the descriptor stays here and closes on return, while the headers still give the
  // length a GET would have.
  if (!head && length > 0) reply.file = FileStretch{std::move(file), range->first, length};
  reply.headers = {{"Content-Type", std::string(media_content_type(target->relative))},
                   {"Accept-Ranges", "bytes"},
                   {"Content-Length", std::to_string(length)},
                   {"Cache-Control", "no-store"}};
  // The origin is echoed only on an exact match with the list. Vary tells caches that the reply
  // depends on the request's Origin.
  if (const std::string* origin = find_header(request.headers, "Origin");
      origin != nullptr && is_visible_text(*origin) &&
      std::find(allowed_origins.begin(), allowed_origins.end(), *origin) != allowed_origins.end()) {
    reply.headers.emplace_back("Access-Control-Allow-Origin", *origin);
    reply.headers.emplace_back("Vary", "Origin");
  }
  // Status 206 means a range was parsed, so `range` holds a value here.
  if (reply.status == 206) {
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                    std::to_string(range->last) + "/" +
                                                    std::to_string(size));
  }
  return reply;
}

}  // namespace

void serve_media(MediaRequest& request, std::span<const std::string> allowed_origins) {
  MediaReply reply = media_reply(request, allowed_origins);
  request.responder(std::move(reply));
}

}  // namespace dubdesk
