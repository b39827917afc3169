/*
 * Chooses the recognition language for a take by looking up its script line and scanning two of
 * that line's texts for a Cyrillic character.
 */
#include "auto/proof/proof_language.hpp"

#include "core/utf8_text.hpp"
#include "takes/line_lookup.hpp"

namespace dubdesk {
namespace {

bool has_cyrillic(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // next_char moves `at` forward, so the loop header has no step of its own.
    const char32_t c = next_char(text, at);
    if (c >= 0x0400 && c <= 0x04FF) return true;
  }
  return false;
}

// A missing key or a value that is not a string counts as no Cyrillic.
bool member_has_cyrillic(const Json& line, const char* key) {
  const auto member = line.find(key);
  return member != line.end() && member->is_string() &&
         has_cyrillic(member->get_ref<const std::string&>());
}

}  // namespace

std::string proof_language(const Json& script, std::string_view line) {
  auto found = find_line(script, line);
  if (!found) return "auto";
  const Json& entry = **found;
  return member_has_cyrillic(entry, "text") || member_has_cyrillic(entry, "short") ? "uk" : "auto";
}

}  // namespace dubdesk
