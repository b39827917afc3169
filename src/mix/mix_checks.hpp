#pragma once
// The rules a mix meets before anything plans, renders, shows or stores it, the mix of a
// project that has none yet, and the reading of a mix sent by the web application.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "mix/mix_document.hpp"

namespace dubdesk {

// Prunes the role strips and clips that the script no longer has, then checks every level,
// envelope, range and span; the first failure is "request.invalid" with a "mix: " detail.
Status check_mix(Mix& mix, const Json& script);

// Adds the knots to `total`, then checks their gains and that their positions rise within
// lowest..the film limit.
Status check_envelope(std::uint64_t& total, std::string_view subject,
                      const std::vector<Knot>& knots, std::int64_t lowest);
Status check_range(std::string_view subject, double value, double lowest, double highest);
Status check_gain(std::string_view subject, double db);

// The mix of a project without mix.json, from its kind and film document.
Mix default_mix(std::string_view kind, const Json& film, Layout layout);

// A checked mix from a value: "mix.tooBig" above 8 MiB of compact JSON, "request.invalid"
// "mix: " and the reader's message when it is no mix, or the failure of check_mix.
Result<Mix> mix_from_value(const Json& value, const Json& script);

}  // namespace dubdesk
