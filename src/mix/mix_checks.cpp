/*
 * Guards the way into the mix: mix_from_value limits the size, has the JSON read into a Mix and
 * passes it to check_mix, which prunes it against the script and then walks its levels, ranges,
 * spans and envelopes. The small check functions return an empty status or a worded error, and
 * their callers stop at the first error. A single running total collects the knots of all
 * envelopes and is compared with its limit at the end. default_mix stands apart and builds a mix
 * from the project's kind and film document.
 */
#include "mix/mix_checks.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/json/compact_size.hpp"
#include "core/json/number.hpp"
#include "core/json/script_line_ids.hpp"
#include "mix/sample_time.hpp"
#include "takes/take_files.hpp"

namespace dubdesk {

namespace {

constexpr std::int64_t kFadeLimit = 2880000;    // one minute at 48000 Hz
// Applies to the bed, role, dialogue and clip envelopes of a mix together, not to one of them.
constexpr std::uint64_t kEnvelopePoints = 65536;
constexpr std::uint64_t kMaxMixBytes = 8388608;

std::string num(double value) { return plain_number_text(value); }

Unexpected invalid(std::string detail) { return Unexpected(error_invalid(detail)); }

bool are_spans_ok(const std::vector<Span>& spans) {
  if (spans.size() > kMostDuckSpans) return false;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const auto [start, end] = spans[i];
    // Starts may be equal and spans may overlap; just a start lower than the one before is
    // refused.
    if (i > 0 && start < spans[i - 1].first) return false;
    // Empty and reversed spans fail on start >= end. Together with the two outer bounds this keeps
    // both ends within the film limit on either side of zero.
    if (start < -kFilmLimit || start >= end || end > kFilmLimit) return false;
  }
  return true;
}

Status check_clip(std::uint64_t& total, const std::string& key, const ClipMix& clip) {
  if (auto gain = check_gain(key, clip.db); !gain) return gain;
  if (clip.fade_in < 0 || clip.fade_in > kFadeLimit || clip.fade_out < 0 ||
      clip.fade_out > kFadeLimit) {
    return invalid("mix: " + key + ": fades are up to a minute");
  }
  // A clip without an envelope has no knots, trim or fit left to check.
  if (!clip.env) return {};
  // The lowest position is 0 here, whereas the bed, role and dialogue envelopes may begin at
  // -kFilmLimit.
  if (auto knots = check_envelope(total, key, clip.env->knots, 0); !knots) return knots;
  if (auto trim = check_range(key + ": trim", static_cast<double>(clip.env->trim), 0,
                              static_cast<double>(kFilmLimit));
      !trim) {
    return trim;
  }
  return check_range(key + ": fit", clip.env->fit, 0.5, 2);
}

}  // namespace

Status check_range(std::string_view subject, double value, double lowest, double highest) {
  // Both bounds are allowed. The test is written as "inside" rather than "outside" so that a NaN,
  // which compares false, is refused.
  if (lowest <= value && value <= highest) return {};
  return invalid("mix: " + std::string(subject) + ": " + num(value) + " outside " + num(lowest) +
                 ".." + num(highest));
}

Status check_gain(std::string_view subject, double db) {
  // As in check_range, the limits themselves pass and a NaN fails: 24 is accepted, 24.5 is not.
  if (-60 <= db && db <= 24) return {};
  return invalid("mix: " + std::string(subject) + ": " + num(db) + " dB outside -60..+24");
}

Status check_envelope(std::uint64_t& total, std::string_view subject,
                      const std::vector<Knot>& knots, std::int64_t lowest) {
  // The knots are counted before they are checked, and the total is not judged here; check_mix
  // compares it once all envelopes have been added.
  total += knots.size();
  for (std::size_t i = 0; i < knots.size(); ++i) {
    const auto [position, gain] = knots[i];
    if (auto checked = check_gain(subject, gain); !checked) return checked;
    // Positions must rise strictly: 0, 480, 480 fails at the third knot. An empty list never
    // enters the loop and passes.
    if (position < lowest || position > kFilmLimit || (i > 0 && position <= knots[i - 1].first)) {
      return invalid("mix: " + std::string(subject) + ": points must rise within the film");
    }
  }
  return {};
}

Status check_mix(Mix& mix, const Json& script) {
  // The version is checked before anything is pruned, so a mix of an unknown version is left as it
  // came. A failure further down leaves the mix already pruned.
  if (mix.v != 1) return invalid("mix: unknown version " + std::to_string(mix.v));

  // The empty id is always known, so a strip stored under "" survives even when the script has no
  // roles.
  std::unordered_set<std::string> role_ids{""};
  if (script.is_object()) {
    const auto roles = script.find("roles");
    if (roles != script.end() && roles->is_array()) {
      for (const Json& role : *roles) insert_id(role_ids, role);
    }
  }
  const std::unordered_set<std::string> line_ids = script_line_ids(script);
  // Pruning comes before the checks, so a bad level on a strip or clip that is about to go cannot
  // fail the mix, and its knots do not count towards the total.
  std::erase_if(mix.roles,
                [&role_ids](const auto& entry) { return !role_ids.contains(entry.first); });
  // A clip's key must read as a take name whose line is still in the script. A key that does not
  // parse is dropped in the same way, without an error.
  std::erase_if(mix.clips, [&line_ids](const auto& entry) {
    const auto take = parse_take_name(entry.first);
    return !take || !line_ids.contains(std::string(take->line));
  });

  std::uint64_t total = 0;
  const Bed& bed = mix.bed;
  if (auto checked = check_gain("bed", bed.db); !checked) return checked;
  if (auto checked = check_envelope(total, "bed", bed.env, -kFilmLimit); !checked) return checked;
  // The four ducking values share a lowest bound of 0, so the table holds just the highest. Its
  // order decides which bad value is reported first.
  const struct {
    std::string_view subject;
    double value;
    double highest;
  } duck[] = {{"duck depth", bed.duck.depth, 40},
              {"duck attack", bed.duck.attack, 2000},
              {"duck hold", bed.duck.hold, 2000},
              {"duck release", bed.duck.release, 5000}};
  for (const auto& part : duck) {
    if (auto checked = check_range(part.subject, part.value, 0, part.highest); !checked) {
      return checked;
    }
  }
  // These levels are checked whenever the separation part is present, even when its "on" is false.
  if (bed.sep) {
    if (auto checked = check_gain("music", bed.sep->music.db); !checked) return checked;
    if (auto checked = check_gain("effects", bed.sep->effects.db); !checked) return checked;
  }
  if (bed.generated && !are_spans_ok(bed.generated->spans)) return invalid("mix: bad duck spans");
  for (const auto& [id, strip] : mix.roles) {
    const std::string subject = "role " + id;
    if (auto checked = check_gain(subject, strip.db); !checked) return checked;
    if (auto checked = check_range(subject + " pan", strip.pan, -1, 1); !checked) return checked;
    if (auto checked = check_envelope(total, subject, strip.env, -kFilmLimit); !checked) {
      return checked;
    }
  }
  if (auto checked = check_gain("dialogue", mix.dialogue.db); !checked) return checked;
  if (auto checked = check_envelope(total, "dialogue", mix.dialogue.env, -kFilmLimit); !checked) {
    return checked;
  }
  if (auto checked = check_gain("master", mix.master.db); !checked) return checked;
  for (const auto& [key, clip] : mix.clips) {
    if (auto checked = check_clip(total, key, clip); !checked) return checked;
  }
  // Tested last, so a bad level or knot is reported before an excess of knots. A total of exactly
  // 65536 passes.
  if (total > kEnvelopePoints) {
    return invalid("mix: " + std::to_string(total) + " envelope points, at most " +
                   std::to_string(kEnvelopePoints));
  }
  return {};
}

Mix default_mix(std::string_view kind, const Json& film, Layout layout) {
  const auto member = [&film](const char* key) -> const Json* {
    // A film document that is not an object behaves like one without the key. The pointer returned
    // points into film.
    if (!film.is_object()) return nullptr;
    const auto found = film.find(key);
    return found == film.end() ? nullptr : &*found;
  };
  const Json* has_bed = member("hasBed");
  const Json* gain = member("bedGainDb");
  Mix mix;
  mix.v = 1;
  mix.layout = layout;
  // Only a JSON false removes the bed here; a missing member, null or true leaves the choice to
  // the project's kind.
  if (has_bed != nullptr && *has_bed == false) {
    mix.bed.kind = BedKind::None;
  } else if (kind == "film") {
    mix.bed.kind = BedKind::Me;
  } else if (kind == "video") {
    mix.bed.kind = BedKind::Original;
  } else {
    mix.bed.kind = BedKind::None;
  }
  // A missing or non-numeric gain counts as 0. Others are pulled into -30..12, so 20 becomes 12,
  // which stays inside the range check_gain accepts.
  mix.bed.db =
      std::clamp(gain != nullptr && gain->is_number() ? gain->get<double>() : 0.0, -30.0, 12.0);
  mix.bed.duck = Duck{false, 12, 200, 150, 500, DuckBand::Full};
  return mix;
}

Result<Mix> mix_from_value(const Json& value, const Json& script) {
  // The size is tested before reading, so an oversized value is turned away without being
  // converted. Exactly 8388608 bytes still pass.
  if (compact_json_size(value) > kMaxMixBytes) return Unexpected(error_new(ErrorCode::MixTooBig));
  auto mix = read_mix(value);
  if (!mix) return invalid("mix: " + mix.error().message);
  // check_mix changes the mix in place, so what is returned below is the pruned mix and may hold
  // fewer roles and clips than the value sent.
  if (auto checked = check_mix(*mix, script); !checked) return Unexpected(checked.error());
  return std::move(*mix);
}

}  // namespace dubdesk
