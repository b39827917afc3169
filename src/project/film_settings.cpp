/*
 * Copies a fixed list of keys out of a settings object, then checks the copy step by step and
 * returns it or the first fault met. Since the checks read the copy, a null value counts as
 * absent. Their order decides which fault is reported when several apply. Values pass through as
 * they were, without rounding or conversion.
 */
#include "project/film_settings.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace dubdesk {
namespace {

constexpr std::array<std::string_view, 16> kKept = {
    "fps",    "rate",      "timecode",      "timeDisplay",   "frames",  "width",
    "height", "aspect",    "voiceLufs",     "voiceLevelSet", "masterGainDb",
    "bedLufs", "spoken",   "hasBed",        "ai",            "built"};

constexpr double kMaxFps = 240;
// How far fps may lie from the exact rate it is written for (23.976 for 24000/1001).
constexpr double kRateTolerance = 5e-4;

// A signed integer is accepted as long as it is not negative; a floating-point number gives none,
// even 100.0.
std::optional<std::uint64_t> whole(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

bool finite_number(const Json& value) {
  return value.is_number() && std::isfinite(value.get<double>());
}

bool rate_agrees(const Json& rate, double fps) {
  if (!rate.is_object() || !rate.contains("num") || !rate.contains("den")) return false;
  const auto num = whole(rate["num"]);
  const auto den = whole(rate["den"]);
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  if (!num || !den || *num == 0 || *den == 0 || *num > kMax || *den > kMax) return false;
  const double exact = static_cast<double>(*num) / static_cast<double>(*den);
  const double nominal = std::round(exact);
  // For 24000/1001 the exact rate is about 23.976024 and the nominal one 24. An fps of 23.976 lies
  // 0.000024 away and agrees; an fps of 24 lies about 0.024 away and does not.
  return nominal >= 1 && nominal <= kMaxFps && std::abs(exact - fps) <= kRateTolerance;
}

}  // namespace

tl::expected<Json, FilmFault> outside_film_settings(const Json& film) {
  if (!film.is_object()) return tl::unexpected(FilmFault::NoFpsOrFrames);
  Json kept = Json::object();
  for (const auto& [key, value] : film.items()) {
    if (value.is_null() || std::find(kKept.begin(), kKept.end(), key) == kKept.end()) continue;
    kept[key] = value;
  }
  const auto fps = kept.find("fps");
  const auto frames = kept.find("frames");
  if (fps == kept.end() || !fps->is_number() || frames == kept.end() || !whole(*frames)) {
    return tl::unexpected(FilmFault::NoFpsOrFrames);
  }
  const double rate = fps->get<double>();
  const auto voice = kept.find("voiceLufs");
  // The negated comparisons here and below are also true for NaN, which a plain "rate <= 0" would
  // let through.
  if (!(rate > 0) || voice == kept.end() || !voice->is_number()) return tl::unexpected(FilmFault::NoVoiceLufs);
  if (!(rate <= kMaxFps)) return tl::unexpected(FilmFault::BadClockOrVoice);
  // The contains test must come first: operator[] on a Json that is not const would insert a null
  // under a missing key, and that null would be returned with the settings.
  if (kept.contains("rate") && !rate_agrees(kept["rate"], rate)) {
    return tl::unexpected(FilmFault::BadClockOrVoice);
  }
  if (!(voice->get<double>() >= -30) || !(voice->get<double>() <= -8)) {
    return tl::unexpected(FilmFault::BadClockOrVoice);
  }
  for (const char* key : {"masterGainDb", "bedLufs"}) {
    if (kept.contains(key) && !finite_number(kept[key])) {
      return tl::unexpected(FilmFault::BadClockOrVoice);
    }
  }
  return kept;
}

}  // namespace dubdesk
