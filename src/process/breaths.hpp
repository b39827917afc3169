#pragma once
// Breaths between words: found once per take and kept as the take's "breaths", and the
// removal audition, a render of exactly what the clean-up takes out of a take.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "process/voice_chain.hpp"

namespace dubdesk {

struct ProcessContext;

// The breath ranges of 48 kHz mono samples, analysed on 10 ms frames: quieter stretches
// of 0.1 to 1 s with a noisy spectrum, not wedged between loud speech on both sides. None
// for under 0.2 s.
std::vector<SampleRange> find_breaths(std::span<const float> samples);

// Take file name -> breath ranges; empty at once when the recipe's "breath" is 0. Stored
// ranges of version 1 are reused; the others are detected, each take once on one of
// `workers` threads, and stored, in session.json and in `session` alike, after every take
// was decoded.
Result<std::map<std::string, std::vector<SampleRange>>> detect_breaths(
    const ProcessContext& context, const std::filesystem::path& project, Json& session,
    const std::vector<std::string>& takes, std::size_t workers = 1);

// The click, plosive and breath filters of the recipe; "anull" when only the noise
// reducer removes something; none when nothing is removed.
std::optional<std::string> cleanup_filters(const Recipe& recipe,
                                           std::span<const SampleRange> breaths);

// Writes to `destination` the take minus its cleaned render, raised 5 dB and limited;
// false, writing nothing, when the recipe removes nothing.
Result<bool> render_removed(const ProcessContext& context, const std::filesystem::path& take,
                            const std::filesystem::path& destination,
                            std::span<const SampleRange> breaths);

}  // namespace dubdesk
