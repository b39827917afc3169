/*
 * Reduces a line's chosen text to its words and hashes the resulting bytes. Stored keys are
 * compared with fresh ones, so a change to the choice, the clean-up or the hash makes old keys
 * mismatch.
 */
#include "takes/text_key.hpp"

#include <cstdint>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "core/utf8_text.hpp"

namespace dubdesk {
namespace {

// The returned view borrows from the line's own string, so the line must outlive it.
std::string_view chosen_text(const Json& line, std::optional<Variant> variant) {
  if (!line.is_object()) return {};
  if (variant == Variant::Short) {
    const auto found = line.find("short");
    if (found != line.end() && found->is_string() && !found->get_ref<const std::string&>().empty())
      return found->get_ref<const std::string&>();
  }
  const auto found = line.find("text");
  if (found != line.end() && found->is_string()) return found->get_ref<const std::string&>();
  return {};
}

// The words of the text, stress marks dropped, joined by single spaces.
std::string normalised(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = next_char(text, pos);
    if (c == U'\u0301') continue;
    if (u_isUWhiteSpace(static_cast<UChar32>(c))) {
      gap = true;
      continue;
    }
    // A gap is written only when a further character follows, which trims both ends: "  a  b "
    // becomes "a b".
    if (gap && !out.empty()) out.push_back(' ');
    gap = false;
    out.append(text.substr(start, pos - start));
  }
  return out;
}

}  // namespace

std::string text_key(const Json& line, std::optional<Variant> variant) {
  // Empty text skips the loop, so this start value is itself printed as empty_text_key.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char byte : normalised(chosen_text(line, variant))) {
    // The cast prevents sign extension, which would change the upper bits for bytes from 0x80 up.
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ULL;
  }
  return fmt::format("{:016x}", hash);
}

}  // namespace dubdesk
