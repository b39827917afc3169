#include "core/command/invocation.hpp"

#include <utility>

#include "core/error.hpp"

namespace dubdesk {

Reply Reply::ok(Json value) {
  Reply reply;
  reply.kind = Kind::Ok;
  reply.value = std::move(value);
  return reply;
}

Reply Reply::err(Json value) {
  Reply reply;
  reply.kind = Kind::Err;
  reply.value = std::move(value);
  return reply;
}

Reply Reply::raw(std::vector<std::uint8_t> bytes, std::string content_type) {
  Reply reply;
  reply.kind = Kind::Raw;
  reply.bytes = std::move(bytes);
  reply.content_type = std::move(content_type);
  return reply;
}

PendingReply::PendingReply(std::function<void(Reply)> deliver) : deliver_(std::move(deliver)) {}

PendingReply::~PendingReply() {
  settle(Reply::err(error_to_reply(error_internal("the command ended without an answer"))));
}

bool PendingReply::settle(Reply reply) {
  if (settled_.exchange(true)) return false;
  if (deliver_) deliver_(std::move(reply));
  return true;
}

const std::string* Invocation::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (h.name == name) return &h.value;
  }
  return nullptr;
}

}  // namespace dubdesk
