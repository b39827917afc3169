#pragma once
// The frame rate a project's lines are timed in.
#include "core/json/json.hpp"

namespace dubdesk {

// Frames per second: the film's "fps" when it is a number, else the script's "fps" when it
// is one, else 24; a number that is not above 0 also gives 24.
double film_fps(const Json& film, const Json& script);

}  // namespace dubdesk
