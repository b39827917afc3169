#include "core/command/resolve.hpp"

#include <utility>

#include "core/json/writer.hpp"

namespace dubdesk {

bool resolve_with_json(PendingReply& reply, Result<Json> result) {
  if (!result) return reply.settle(Reply::err(error_to_reply(std::move(result.error()))));
  // The shell writes the same value again; this only proves that it can be written.
  if (auto text = json_text(*result, JsonLayout::Compact); !text) {
    return reply.settle(Reply::err(Json(json_error_text(text.error()))));
  }
  return reply.settle(Reply::ok(std::move(*result)));
}

bool refuse_with_text(PendingReply& reply, std::string text) {
  return reply.settle(Reply::err(Json(std::move(text))));
}

}  // namespace dubdesk
