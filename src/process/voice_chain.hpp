#pragma once
// The voice chain: one filter chain, as text, that cleans, equalises, controls and
// re-pitches a recorded voice by the parameters of its recipe.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "ffmpeg/filter_forms.hpp"
#include "process/voice_recipe.hpp"

namespace dubdesk {

using SampleRange = std::pair<std::uint64_t, std::uint64_t>;  // [from, to) at 48 kHz

// Centre frequencies of the tone-matching bands, half an octave apart.
inline constexpr std::array<double, 14> TONE_BANDS = {125,  177,  250,  354,  500,
                                                      707,  1000, 1414, 2000, 2828,
                                                      4000, 5657, 8000, 11314};

// A take holds at most this many breath ranges; the breath expression reads no more.
inline constexpr std::size_t kMaxBreathRanges = 1000;

std::string voice_chain_filter(const Recipe& recipe, double tempo,
                               std::span<const SampleRange> breaths,
                               std::span<const double> tone_gains,
                               const FilterForms& forms = kCurrentFilterForms);

// The voice's two-section high-pass at the recipe's "hpf"; the mix renders use it too.
std::string hpf_filter(const Recipe& recipe);

std::optional<std::string> click_filter(const Recipe& recipe);
std::optional<std::string> plosive_filter(const Recipe& recipe,
                                          const FilterForms& forms = kCurrentFilterForms);
// Reads the first kMaxBreathRanges ranges only.
std::optional<std::string> breath_filter(const Recipe& recipe,
                                         std::span<const SampleRange> breaths);
// A balanced tree of comparisons over sorted, non-overlapping ranges (not empty).
std::string breath_gain_expr(std::span<const SampleRange> breaths);

}  // namespace dubdesk
