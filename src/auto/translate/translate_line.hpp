#pragma once
// One line's text into Ukrainian: the target tag before it, the encoder once, then greedy
// decoding one token per step over the decoder's caches.
#include <string>
#include <string_view>

#include "auto/translate/translator.hpp"
#include "core/job/job_ticket.hpp"

namespace dubdesk {

// Stops at the end token or when the output (start token included) holds 3n + 16 tokens,
// n being the input's tokens with the template's specials; the caches are empty again on
// every way out but a failure of the tensor library. "cancelled" when the ticket is stale
// before a decoder step; "auto.translate" ("detail") from the tokenizer or the model.
Result<std::string> translate_line(Translator& translator, std::string_view text, const JobTicket& ticket);

}  // namespace dubdesk
