/*
 * Reads numbers with std::from_chars and accepts them only when the whole text is used up. Both
 * readers go through without_plus first, which also refuses empty text, so read_u32 can look at
 * the front character.
 */
#include "ffmpeg/number_text.hpp"

#include <charconv>
#include <cstdlib>
#include <string>

namespace dubdesk {
namespace {

// One leading "+" is allowed where a sign may stand; from_chars takes only "-".
std::optional<std::string_view> without_plus(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Otherwise "+-5" would lose its plus and read as -5.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<double> read_float(std::string_view text) {
  const auto digits = without_plus(text);
  // from_chars also takes the "nan(...)" form, which the bracket test keeps out.
  if (!digits || digits->find('(') != std::string_view::npos) return std::nullopt;
  const char* first = digits->data();
  const char* last = first + digits->size();
  double value = 0.0;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (end != last) return std::nullopt;
  // from_chars leaves the value untouched when out of range, so strtod supplies it: "1e999" gives
  // infinity. The string copy provides the terminating null that strtod needs.
  if (ec == std::errc::result_out_of_range) return std::strtod(std::string(*digits).c_str(), nullptr);
  if (ec != std::errc()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> read_u32(std::string_view text) {
  const auto digits = without_plus(text);
  if (!digits || digits->front() == '-') return std::nullopt;
  std::uint32_t value = 0;
  const char* last = digits->data() + digits->size();
  const auto [end, ec] = std::from_chars(digits->data(), last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace dubdesk
