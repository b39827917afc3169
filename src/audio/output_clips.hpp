#pragma once
// A play's sounds and beeps as the page sends them, turned into the film mix's own.
//   clip: {key, at (film s), file (a take or guide: a mono WAV file of the project), pcm
//          (base64 of mono 32-bit float little-endian samples at the output's rate, at most
//          a minute: a sound the page made), long (a file of the project too long to load
//          whole, such as the master, at 48000 Hz: its first frame at `at`, decoded from
//          the play's start and fed on as it plays) or
//          bed: true (the film's sound from the play's start) with shape = null (the bed's
//          shape as bed_audio takes it, such as the separated stems' blend), gainDb = 0,
//          fadeIn = 0, fadeOut = 0 (s), pan = 0 (-1 … 1), group = none (the group it sums
//          into), env = none ([film s, dB] knots, rising: the gain lane over the film)}
//   groups: {name: {db = 0, mute = false, pan = 0, parent = none}}, parents named among
//          them and never looping
//   beep: {at (film s), frequency = 1000, duration = 0.07 (s), level = 0.22 (linear)}
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/film_mix.hpp"
#include "core/error.hpp"
#include "core/json/json.hpp"
#include "mix/mix_manifest.hpp"

namespace dubdesk {

struct ClipSamples {
  std::shared_ptr<const std::vector<float>> samples;  // interleaved
  std::uint16_t channels = 1;
  std::int64_t at = 0;  // film frame of the first; a bed names its own start
};

// Where a clip's samples come from: a project file by its path in the project, the bed,
// shaped or plain, from a film frame on, and a long file of the project from that frame on.
struct ClipLoader {
  std::function<Result<ClipSamples>(const std::string& file)> file;
  std::function<Result<ClipSamples>(const std::optional<Shape>& shape)> bed;
  std::function<Result<ClipSamples>(const std::string& file)> long_file;
};

// "invalid" for a clip that is not one.
Result<MixSound> read_clip(const Json& clip, std::uint32_t rate, const ClipLoader& load);
Result<MixBeep> read_beep(const Json& beep, std::uint32_t rate);
Result<std::map<std::string, MixGroup>> read_groups(const Json& groups);

// The gain of `gainDb` dB.
double gain_of_db(double db);

}  // namespace dubdesk
