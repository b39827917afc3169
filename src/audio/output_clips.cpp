/*
 * Checks the JSON of a play's clips, beeps and groups and turns it into the mix's structs, with
 * seconds made film frames and decibels made linear gains. A clip's plain values are read first,
 * then its samples come from one of the caller's loaders or from base64 in the clip itself. Each
 * reader answers the first error it meets and no partial result. Whether a clip's group exists is
 * not checked here, since clips and groups are read apart.
 */
#include "audio/output_clips.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/base64.hpp"

namespace dubdesk {
namespace {

// The fallback is used only when the name is absent; a null that is present is an error. As a
// present value must be finite, callers pass NAN as the fallback of a required number and take NaN
// in the answer to mean it was missing.
Result<double> number_or(const Json& object, const char* name, double fallback) {
  if (!object.contains(name)) return fallback;
  const Json& value = object[name];
  if (!value.is_number() || !std::isfinite(value.get<double>())) {
    return Unexpected(error_invalid(std::string(name) + ": not a number"));
  }
  return value.get<double>();
}

// Rounds to the nearest frame, halves away from zero: 0.07 s at 48000 Hz is 3360 frames.
std::int64_t frames_of(double seconds, std::uint32_t rate) {
  return static_cast<std::int64_t>(std::llround(seconds * rate));
}

// As many knots as a mix may hold in all its lanes.
constexpr std::size_t kMaxKnots = 65536;

// One bad knot refuses the whole lane. An empty array is accepted and gives no knots, which the
// mix takes as flat.
Result<std::vector<EnvelopeKnot>> read_env(const Json& env, std::uint32_t rate) {
  if (!env.is_array() || env.size() > kMaxKnots) return Unexpected(error_invalid("clip: env is not a lane"));
  std::vector<EnvelopeKnot> knots;
  for (const Json& knot : env) {
    if (!knot.is_array() || knot.size() != 2 || !knot[0].is_number() || !knot[1].is_number()) {
      return Unexpected(error_invalid("clip: env is not a lane"));
    }
    const double at = knot[0].get<double>();
    const double db = knot[1].get<double>();
    // The bound on the time, in seconds either side of 0, also keeps the frame number far inside
    // 64 bits: 1e7 s at 48000 Hz is 4.8e11.
    if (!std::isfinite(at) || !std::isfinite(db) || std::abs(at) > 1e7 || db > 120) {
      return Unexpected(error_invalid("clip: env is not a lane"));
    }
    const std::int64_t frame = frames_of(at, rate);
    // Order is judged on rounded frames, and equal frames pass, so two knots may share one frame
    // to make a step in the gain.
    if (!knots.empty() && frame < knots.back().position) {
      return Unexpected(error_invalid("clip: env knots not rising"));
    }
    // Very low levels are raised to -120 dB, a gain of 0.000001, while levels above 120 dB were
    // refused above.
    knots.push_back({frame, std::max(db, -120.0)});
  }
  return knots;
}

// The longest sound a play carries in its request: a minute.
constexpr std::int64_t kMaxPcmSeconds = 60;

// Samples the page made (a test signal, a tone, its own recording): base64 of mono 32-bit
// float little-endian samples at the output's rate.
Result<ClipSamples> pcm_samples(const std::string& text, std::uint32_t rate) {
  static_assert(std::endian::native == std::endian::little);
  auto bytes = decode_base64(text);
  if (!bytes || bytes->size() % sizeof(float) != 0) {
    return Unexpected(error_invalid("clip: pcm is not base64 of floats"));
  }
  // At 48000 Hz the limit is 2,880,000 samples; exactly a minute still passes.
  if (bytes->size() / sizeof(float) > static_cast<std::size_t>(kMaxPcmSeconds * rate)) {
    return Unexpected(error_invalid("clip: pcm longer than a minute"));
  }
  std::vector<float> samples(bytes->size() / sizeof(float));
  // Copied rather than read in place, as decoded bytes are not floats to the language. The size
  // check above ensures that no part of a sample is left over.
  std::memcpy(samples.data(), bytes->data(), bytes->size());
  for (const float x : samples) {
    if (!std::isfinite(x)) return Unexpected(error_invalid("clip: pcm holds a sample that is not finite"));
  }
  return ClipSamples{std::make_shared<const std::vector<float>>(std::move(samples)), 1, 0};
}

}  // namespace

// An amplitude gain, so 20 dB is a factor of 10 and -6 dB about 0.501. No finite level gives a
// negative gain.
double gain_of_db(double db) { return std::pow(10.0, db / 20.0); }

// The values that need no samples are checked before a loader runs, so a clip with a bad gain,
// fade or lane fails without a file being read or decoded.
Result<MixSound> read_clip(const Json& clip, std::uint32_t rate, const ClipLoader& load) {
  if (!clip.is_object()) return Unexpected(error_invalid("clip: not an object"));
  MixSound sound;
  if (clip.contains("key") && clip["key"].is_string()) sound.key = clip["key"].get<std::string>();
  auto gain_db = number_or(clip, "gainDb", 0);
  auto fade_in = number_or(clip, "fadeIn", 0);
  auto fade_out = number_or(clip, "fadeOut", 0);
  auto pan = number_or(clip, "pan", 0);
  for (const auto* value : {&gain_db, &fade_in, &fade_out, &pan}) {
    if (!*value) return Unexpected(value->error());
  }
  if (*fade_in < 0 || *fade_out < 0) return Unexpected(error_invalid("clip: a negative fade"));
  sound.gain = gain_of_db(*gain_db);
  sound.fade_in = frames_of(*fade_in, rate);
  sound.fade_out = frames_of(*fade_out, rate);
  sound.pan = *pan;
  if (clip.contains("group") && !clip["group"].is_null()) {
    if (!clip["group"].is_string()) return Unexpected(error_invalid("clip: group is not a name"));
    sound.group = clip["group"].get<std::string>();
  }
  if (clip.contains("env") && !clip["env"].is_null()) {
    auto env = read_env(clip["env"], rate);
    if (!env) return Unexpected(std::move(env.error()));
    sound.env = std::move(*env);
  }
  const bool bed = clip.contains("bed") && clip["bed"] == true;
  // Starts as the error, so a clip that matches none of the branches below fails with this message
  // at the common check after them.
  Result<ClipSamples> samples = Unexpected(error_invalid("clip: neither a file, pcm, a long file nor the bed"));
  // The branches are tried in order and the first match wins: a clip with both `bed` and `file`
  // plays the bed. The bed needs no `at`, because its loader answers the film frame it starts on.
  if (bed) {
    std::optional<Shape> shape;
    if (clip.contains("shape") && !clip["shape"].is_null()) {
      auto read = read_shape(clip["shape"]);
      if (!read) return Unexpected(error_invalid("clip: " + read.error().message));
      shape = std::move(*read);
    }
    samples = load.bed(shape);
  } else if (clip.contains("file") && clip["file"].is_string()) {
    auto at = number_or(clip, "at", NAN);
    if (!at || std::isnan(*at)) return Unexpected(error_invalid("clip: no film time"));
    samples = load.file(clip["file"].get<std::string>());
    if (samples) samples->at = frames_of(*at, rate);
  } else if (clip.contains("long") && clip["long"].is_string()) {
    // Placed with its first frame at `at`; the loader reads it from the play's start on.
    auto at = number_or(clip, "at", NAN);
    if (!at || std::isnan(*at)) return Unexpected(error_invalid("clip: no film time"));
    // The loader gets only the path, not `at`, so it could not place the file anywhere else. The
    // frame it answers is kept as the sound's start.
    if (*at != 0) return Unexpected(error_invalid("clip: a long file starts at film time 0"));
    samples = load.long_file(clip["long"].get<std::string>());
  } else if (clip.contains("pcm") && clip["pcm"].is_string()) {
    auto at = number_or(clip, "at", NAN);
    if (!at || std::isnan(*at)) return Unexpected(error_invalid("clip: no film time"));
    samples = pcm_samples(clip["pcm"].get<std::string>(), rate);
    if (samples) samples->at = frames_of(*at, rate);
  }
  if (!samples) return Unexpected(std::move(samples.error()));
  sound.samples = std::move(samples->samples);
  sound.channels = samples->channels;
  sound.at = samples->at;
  // Marks only the bed, so the play's volume and mute leave takes, long files and page-made sounds
  // alone.
  sound.film = bed;
  return sound;
}

// Only `at` is required. The tone must lie below half the rate: at 48000 Hz, 24000 Hz itself is
// refused.
Result<MixBeep> read_beep(const Json& beep, std::uint32_t rate) {
  if (!beep.is_object()) return Unexpected(error_invalid("beep: not an object"));
  auto at = number_or(beep, "at", NAN);
  auto frequency = number_or(beep, "frequency", 1000);
  auto duration = number_or(beep, "duration", 0.07);
  auto level = number_or(beep, "level", 0.22);
  for (const auto* value : {&at, &frequency, &duration, &level}) {
    if (!*value) return Unexpected(value->error());
  }
  if (std::isnan(*at)) return Unexpected(error_invalid("beep: no film time"));
  // The envelope's rise and fall take 11 ms.
  if (*duration < 0.011 || *duration > 10 || *frequency <= 0 || *frequency >= rate / 2.0) {
    return Unexpected(error_invalid("beep: no such tone"));
  }
  return count_in_beep(rate, frames_of(*at, rate), *frequency, *duration, *level);
}

// Reads every group before checking parents, since a group may name a parent that comes later in
// the object.
Result<std::map<std::string, MixGroup>> read_groups(const Json& groups) {
  if (!groups.is_object()) return Unexpected(error_invalid("groups: not an object"));
  std::map<std::string, MixGroup> read;
  for (const auto& [name, value] : groups.items()) {
    // An empty name is refused because an empty parent stands for the output.
    if (name.empty() || name.size() > 256 || !value.is_object()) {
      return Unexpected(error_invalid("groups: not a named group"));
    }
    auto db = number_or(value, "db", 0);
    auto pan = number_or(value, "pan", 0);
    if (!db) return Unexpected(db.error());
    if (!pan) return Unexpected(pan.error());
    const bool muted = value.contains("mute") && value["mute"] == true;
    // Mute wins over any level. A boost stops at 24 dB, a gain of about 15.8, and has no lower
    // limit.
    MixGroup group{muted ? 0.0 : gain_of_db(std::min(*db, 24.0)), std::clamp(*pan, -1.0, 1.0), {}};
    if (value.contains("parent") && !value["parent"].is_null()) {
      if (!value["parent"].is_string()) return Unexpected(error_invalid("groups: a parent is not a name"));
      group.parent = value["parent"].get<std::string>();
    }
    read[name] = std::move(group);
  }
  for (const auto& [name, group] : read) {
    // Walking up from each group must reach the output within as many steps as there are
    // groups, through parents that exist.
    std::string at = group.parent;
    for (std::size_t steps = 0; !at.empty(); ++steps) {
      const auto parent = read.find(at);
      if (parent == read.end()) return Unexpected(error_invalid("groups: no parent " + at));
      // A chain without a loop passes at most one parent fewer than there are groups. With A under
      // B and B under A, the walk from A visits B, A and B again, where `steps` is 2 and the pair
      // is refused.
      if (steps >= read.size()) return Unexpected(error_invalid("groups: parents loop"));
      at = parent->second.parent;
    }
  }
  return read;
}

}  // namespace dubdesk
