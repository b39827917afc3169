#pragma once
// Film settings that come from outside the library (a roles package, a copied project
// folder): only the keys a roles package carries are kept, and the clock and the voice
// level must make sense before a project is made of them.
#include <tl/expected.hpp>

#include "core/json/json.hpp"

namespace dubdesk {

enum class FilmFault {
  NoFpsOrFrames,    // "fps" is no number or "frames" no integer of 0 or more
  NoVoiceLufs,      // "fps" is 0 or below, or "voiceLufs" no number
  BadClockOrVoice,  // the rate, the fps or a level is out of its range
};

// The settings with only "fps", "rate", "timecode", "timeDisplay", "frames", "width",
// "height", "aspect", "voiceLufs", "voiceLevelSet", "masterGainDb", "bedLufs", "spoken",
// "hasBed", "ai" and "built" (a null value left out), in the document's order. Checked:
// fps above 0 and at most 240; "rate", when present, {"num", "den"} above 0 with a
// nominal rate (num ÷ den rounded) of 1 to 240 that agrees with fps; "voiceLufs" from -30
// to -8; "masterGainDb" and "bedLufs", when present, finite numbers.
tl::expected<Json, FilmFault> outside_film_settings(const Json& film);

}  // namespace dubdesk
