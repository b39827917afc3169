/*
 * Rewrites text through a byte trie. parse unpacks the blob into trie units and a block of
 * replacement texts; normalize then walks the input, asking longest_match at each position, and
 * appends either the replacement found or one copied character. An empty blob gives a map without
 * units, with which normalize only replaces ill-formed UTF-8.
 */
#include "auto/translate/charsmap.hpp"

#include <unicode/utf8.h>

#include <cstring>

namespace dubdesk {
namespace {

AppError charsmap_error(std::string_view detail) {
  return error_new(ErrorCode::AutoTranslate).with_detail(detail);
}

// The parts of a trie unit.
bool has_leaf(std::uint32_t unit) { return (unit >> 8 & 1) == 1; }
std::uint32_t value_of(std::uint32_t unit) { return unit & ((1U << 31) - 1); }
// Bit 31 stays in the label, so a unit that has it set can never equal an input byte.
std::uint32_t label_of(std::uint32_t unit) { return unit & ((1U << 31) | 0xFF); }
// Bit 9 makes the shift 8 instead of 0: 0x400 gives 1, while 0x600 gives 1 << 8 = 256.
std::uint32_t offset_of(std::uint32_t unit) { return (unit >> 10) << ((unit & (1U << 9)) >> 6); }

}  // namespace

Result<Charsmap> Charsmap::parse(std::string_view blob) {
  Charsmap map;
  if (blob.empty()) return map;
  if (blob.size() < 4) return Unexpected(charsmap_error("precompiled charsmap: no trie size"));
  const auto* bytes = reinterpret_cast<const unsigned char*>(blob.data());
  const std::size_t trie = bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                           static_cast<std::size_t>(bytes[3]) << 24;
  if (trie % 4 != 0 || trie > blob.size() - 4) {
    return Unexpected(charsmap_error("precompiled charsmap: a trie of " + std::to_string(trie) +
                                     " bytes in " + std::to_string(blob.size())));
  }
  map.units_.resize(trie / 4);
  for (std::size_t i = 0; i < map.units_.size(); ++i) {
    const unsigned char* unit = bytes + 4 + 4 * i;
    map.units_[i] = unit[0] | unit[1] << 8 | unit[2] << 16 | static_cast<std::uint32_t>(unit[3]) << 24;
  }
  map.replacements_ = std::string(blob.substr(4 + trie));
  return map;
}

std::pair<std::size_t, std::size_t> Charsmap::longest_match(std::string_view text) const {
  std::pair<std::size_t, std::size_t> longest{0, 0};
  if (units_.empty()) return longest;
  std::size_t node = offset_of(units_[0]);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto label = static_cast<unsigned char>(text[i]);
    // XOR with the byte gives the child's index; the unit there must carry that byte as its label,
    // or there is no such child.
    node ^= label;
    if (node >= units_.size()) break;
    const std::uint32_t unit = units_[node];
    if (label_of(unit) != label) break;
    node ^= offset_of(unit);
    if (node >= units_.size()) break;
    // The unit at the child's offset holds the replacement offset. The walk goes on, so a longer
    // match overwrites a shorter one.
    if (has_leaf(unit)) longest = {i + 1, value_of(units_[node])};
  }
  return longest;
}

std::string Charsmap::normalize(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto [length, offset] = longest_match(text.substr(at));
    if (length > 0 && offset < replacements_.size()) {
      const char* replacement = replacements_.data() + offset;
      // strnlen stops at the block's end if the last text has no NUL; an empty text deletes the
      // matched input.
      out.append(replacement, strnlen(replacement, replacements_.size() - offset));
      at += length;
      continue;
    }
    std::int32_t next = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(text.data(), next, static_cast<std::int32_t>(text.size()), c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is passed, however far U8_NEXT went, so a final E2 82 becomes two U+FFFD.
      at += 1;
    } else {
      out.append(text.substr(at, static_cast<std::size_t>(next) - at));
      at = static_cast<std::size_t>(next);
    }
  }
  return out;
}

}  // namespace dubdesk
