#pragma once
#include "core/command/invocation.hpp"
#include "core/error.hpp"

namespace dubdesk {

// Settles a reply with a command's result: a value that can be written as JSON text
// succeeds; one that cannot fails with a JSON string holding the writer's message; an
// error record fails with its reply object. False when the reply was settled already.
bool resolve_with_json(PendingReply& reply, Result<Json> result);

// The same for a refusal of the call: the reply fails with the text as a JSON string.
bool refuse_with_text(PendingReply& reply, std::string text);

}  // namespace dubdesk
