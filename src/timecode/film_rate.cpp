/*
 * Reads a film's rate and origin from its JSON, falling back step by step instead of reporting
 * errors, and writes them back in normalised form. read_film_rate settles the rate first, because
 * a timecode text has a meaning only at a given rate.
 */
#include "timecode/film_rate.hpp"

#include <cstdint>
#include <limits>
#include <optional>

namespace dubdesk {
namespace {

// A number stored as 24.0 is a float and gives none. Unsigned values are handled first, since one
// above the signed 64-bit maximum would turn negative in the signed branch.
std::optional<std::uint32_t> whole_u32(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(value);
  }
  const auto value = it->get<std::int64_t>();
  if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<Rate> stored_rate(const Json& film) {
  auto it = film.find("rate");
  if (it == film.end() || !it->is_object()) return std::nullopt;
  auto num = whole_u32(*it, "num");
  auto den = whole_u32(*it, "den");
  if (!num || !den) return std::nullopt;
  const Rate rate{*num, *den};
  if (!is_usable_rate(rate)) return std::nullopt;
  return rate;
}

Rate film_rate(const Json& film) {
  if (auto rate = stored_rate(film)) return *rate;
  auto fps = film.find("fps");
  if (fps != film.end() && fps->is_number()) {
    // A measured 23.976 becomes 24000/1001 here.
    if (auto rate = rate_from_fps(fps->get<double>())) return *rate;
  }
  return Rate{24, 1};
}

}  // namespace

Timecode read_film_rate(const Json& film) {
  if (!film.is_object()) return default_timecode(Rate{24, 1});
  const Rate rate = film_rate(film);
  auto text = film.find("timecode");
  if (text != film.end() && text->is_string()) {
    // Text that does not parse at this rate, such as a drop-frame label at 25/1, is ignored in
    // favour of the default.
    if (auto tc = parse_timecode(text->get_ref<const std::string&>(), rate)) return *tc;
  }
  return default_timecode(rate);
}

std::pair<Json, std::string> timecode_json(const Timecode& tc) {
  return {rate_to_json(tc.rate), format_timecode(tc, 0)};
}

}  // namespace dubdesk
