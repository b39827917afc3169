#pragma once
// A project's frame rate and timecode origin as its film.json holds them.
#include <string>
#include <utility>

#include "core/json/json.hpp"
#include "timecode/timecode.hpp"

namespace dubdesk {

// Never fails. The rate is "rate" {"num", "den"} as stored when both are whole numbers
// and the rate is usable, else the rate made from "fps", else 24/1. The origin is
// "timecode" parsed at that rate, else the rate's default timecode.
Timecode read_film_rate(const Json& film);

// The rate as {"num", "den"} and the origin's label, the normalised form of both.
std::pair<Json, std::string> timecode_json(const Timecode& tc);

}  // namespace dubdesk
