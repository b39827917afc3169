/*
 * Puts the target tag before the text, runs the encoder once and then takes the highest-scoring
 * token at each decoder step until the end token or a length limit.
 */
#include "auto/translate/translate_line.hpp"

#include <algorithm>
#include <vector>

#include "core/utf8_text.hpp"

namespace dubdesk {

Result<std::string> translate_line(Translator& translator, std::string_view text, const JobTicket& ticket) {
  auto ids = translator.tokenizer.encode("<2uk> " + std::string(text));
  if (!ids) return Unexpected(ids.error());
  const std::size_t limit = 3 * ids->size() + 16;
  T5Model& model = *translator.model;
  // At most limit - 1 decoder steps run, since output starts with one token: 10 ids give a limit
  // of 46 and up to 45 steps.
  if (auto encoded = t5_encode(model, *ids, limit - 1); !encoded) return Unexpected(encoded.error());
  std::vector<std::uint32_t> output = {translator.config.start_token()};
  while (output.size() < limit) {
    if (ticket.stale()) {
      t5_empty_caches(model);
      return Unexpected(error_cancelled());
    }
    // The step gets just the newest token, as the caches stand for the earlier ones.
    auto scores = t5_decode_step(model, output.back());
    if (!scores) return Unexpected(scores.error());
    const auto best = static_cast<std::uint32_t>(std::max_element(scores->begin(), scores->end()) - scores->begin());
    if (best == translator.config.eos_token_id) break;
    output.push_back(best);
  }
  t5_empty_caches(model);
  const std::string decoded = translator.tokenizer.decode(std::span(output).subspan(1));
  return std::string(trim_white_space(decoded));
}

}  // namespace dubdesk
