/*
 * Turns a Range header value into inclusive byte positions within a file, or into nothing when it
 * cannot be used. The value is trimmed and split at its first dash, and each side that is not
 * empty is read as a number. A last check refuses ranges that start outside the file or run
 * backwards.
 */
#include "media/byte_range.hpp"

#include <charconv>

namespace dubdesk {
namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// An unsigned 64-bit decimal with at most one leading "+".
std::optional<std::uint64_t> range_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  // from_chars stops at the first non-digit, so the end of the text must be reached: "2-3", left
  // over from "bytes=1-2-3", is refused, as is a number beyond 64 bits.
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ByteRange> parse_range(std::string_view value, std::uint64_t size) {
  value = trimmed(value);
  constexpr std::string_view kUnit = "bytes=";
  if (!value.starts_with(kUnit)) return std::nullopt;
  const std::string_view spec = value.substr(kUnit.size());
  // An empty file must leave here, since size - 1 below would wrap around.
  if (spec.find(',') != std::string_view::npos || size == 0) return std::nullopt;
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view start = trimmed(spec.substr(0, dash));
  const std::string_view end = trimmed(spec.substr(dash + 1));
  if (start.empty() && end.empty()) return std::nullopt;

  ByteRange range;
  if (start.empty()) {
    const auto count = range_number(end);
    if (!count) return std::nullopt;
    // The last N bytes: of 200, "-50" gives 150 to 199 and "-500" the whole file, while "-0" gives
    // first = 200 and fails the final check.
    range.first = *count > size ? 0 : size - *count;
    range.last = size - 1;
  } else {
    const auto first = range_number(start);
    if (!first) return std::nullopt;
    range.first = *first;
    range.last = size - 1;
    if (!end.empty()) {
      const auto last = range_number(end);
      if (!last) return std::nullopt;
      range.last = std::min(*last, size - 1);
    }
  }
  if (range.first >= size || range.last < range.first) return std::nullopt;
  return range;
}

}  // namespace dubdesk
