#pragma once
// One command call from a page, as the shell hands it to the dispatcher, and the reply
// that must be settled exactly once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace dubdesk {

struct Reply {
  enum class Kind { Ok, Err, Raw };
  Kind kind = Kind::Ok;
  Json value;                       // Ok: the result; Err: an error object or a string
  std::vector<std::uint8_t> bytes;  // Raw: the bytes the page receives as they are
  std::string content_type;         // Raw only; empty means application/octet-stream

  static Reply ok(Json value);
  static Reply err(Json value);
  static Reply raw(std::vector<std::uint8_t> bytes, std::string content_type = {});
};

// Shared by the shell (which delivers the reply to the page) and the command that owns
// the call. Only the first settle is delivered; a reply dropped unsettled answers
// "internal" so the page never waits forever.
class PendingReply {
 public:
  explicit PendingReply(std::function<void(Reply)> deliver);
  ~PendingReply();
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  bool settle(Reply reply);
  bool settled() const { return settled_.load(); }

 private:
  std::function<void(Reply)> deliver_;
  std::atomic<bool> settled_{false};
};

struct Header {
  std::string name;  // lower case, e.g. "x-project"
  std::string value;
};

struct Invocation {
  std::string name;
  Json args = Json::object();   // camelCase keys; an empty object for raw-body calls
  bool has_body = false;        // a raw request body instead of JSON arguments
  std::vector<std::uint8_t> body;
  std::vector<Header> headers;  // the "x-" headers of a raw-body call
  std::string window_label;     // taken from the calling web view, never from the page
  std::shared_ptr<PendingReply> reply;

  // The value of a header by its lower-case name, or null.
  const std::string* header(std::string_view name) const;
};

}  // namespace dubdesk
