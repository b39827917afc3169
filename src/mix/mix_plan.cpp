/*
 * Turns the film, script, cues and session JSON together with the user's mix into the plan that
 * the renderer plays. place_cues first makes the clips; plan_mix_clips then derives missing lines,
 * role strips, ducking, the bed and the length from them. Voice spans are shared by the ducking
 * and the separation blend, so both move in step. The fingerprint is taken last because it hashes
 * the plan's finished fields. A cue that does not belong in the film is skipped, while an
 * unreadable cue entry or audio file fails the whole plan.
 */
#include "mix/mix_plan.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <string_view>

#include "audio_file/header_seconds.hpp"
#include "core/digest.hpp"
#include "core/json/json_member.hpp"
#include "core/json/writer.hpp"
#include "dsp/levels.hpp"
#include "mix/cue_entry.hpp"
#include "mix/duck_envelope.hpp"
#include "mix/plan_lanes.hpp"
#include "mix/sample_time.hpp"

namespace dubdesk {

namespace {

using Wide = __int128;

// The first version of the render that plays these plans.
constexpr int kRenderer = 1;
// Marks the bed's part of the fingerprint, so a change of how the bed is rendered can
// leave every other member alone.
constexpr int kBedRender = 1201;

// A value of another type counts as absent: the text "-14" gives the fallback, just as null or a
// missing key does.
double number_or(const Json* value, double fallback) {
  return value != nullptr && value->is_number() ? value->get<double>() : fallback;
}

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> i64_member(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  // An unsigned value above 9223372036854775807 would turn negative in the signed read below, so
  // it is refused first.
  if (value->is_number_unsigned() &&
      value->get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return value->get<std::int64_t>();
}

std::string text_or_empty(const Json& object, std::string_view key) {
  return json_text_member(object, key).value_or(std::string());
}

// The chosen take of a line in the session.
std::optional<std::string> star_of(const Json& session, const std::string& line) {
  // A gap at either level, no "lines" or no entry for the line, means that no take is chosen.
  const Json* lines = json_member(session, "lines");
  const Json* state = lines != nullptr ? json_member(*lines, line) : nullptr;
  return state != nullptr ? json_text_member(*state, "star") : std::nullopt;
}

bool is_cut(const Json& line) {
  // Presence decides, not truth: any value except null marks the line as cut, `false` included.
  const Json* cut = json_member(line, "cut");
  return cut != nullptr && !cut->is_null();
}

// The line level written with two decimals and read back: a tie in the decimal digits
// goes to the even one, as the C library rounds exact binary values.
std::optional<double> two_decimals(double level) {
  char text[64];
  const int size = std::snprintf(text, sizeof text, "%.2f", level);
  // snprintf returns the length it needed, so a huge level that does not fit the buffer is caught
  // here instead of being read back cut short. A NaN or infinity does fit and is refused by the
  // isfinite test below.
  if (size <= 0 || static_cast<std::size_t>(size) >= sizeof text) return std::nullopt;
  double back = 0;
  const auto [end, ec] = std::from_chars(text, text + size, back);
  if (ec != std::errc() || end != text + size || !std::isfinite(back)) return std::nullopt;
  return back;
}

// The fades cut to the clip in proportion when together they are longer than it.
std::pair<std::int64_t, std::int64_t> fit_fades(std::int64_t in, std::int64_t out,
                                                std::int64_t len) {
  // The 128-bit type keeps both this sum and the product below from overflowing. With fades of
  // 3000 and 1000 on a clip of 2000, the fade-in becomes 3000 * 2000 / 4000 = 1500 and the
  // fade-out gets the remaining 500. Division rounds the fade-in down, so the odd sample goes to
  // the fade-out. Testing for a sum of zero or less keeps the divisor positive.
  const Wide sum = Wide(in) + out;
  if (sum <= len || sum <= 0) return {in, out};
  const auto fade_in = static_cast<std::int64_t>(Wide(in) * len / sum);
  return {fade_in, std::min(out, len - fade_in)};
}

double linear(const Level& level) {
  return level.mute ? 0.0 : db_factor(level.db);
}

// A frame count of the film as samples at 48 kHz.
std::int64_t frames_to_samples(double frames, double fps) {
  // For example, 10 frames at 25 fps are 0.4 seconds, or 19200 samples.
  return saturating_samples(frames / fps * kTimelineRate);
}

// Turns the dips of a duck envelope into the rises of a weight lane; the positions stay as they
// are.
std::vector<Knot> negated(std::vector<Knot> knots) {
  for (auto& knot : knots) knot.second = -knot.second;
  return knots;
}

Result<std::string> fingerprint(const PlanInputs& inputs, const Mix& mix,
                                const MixManifest& plan) {
  Json clips = Json::array();
  for (const PlanClip& clip : plan.clips) {
    // These arrays have no keys, so position alone gives a value its meaning, and reordering them
    // changes the fingerprint of any plan with clips. The line's chosen take is hashed here, but
    // `env_stale` is not.
    clips.push_back(Json::array({clip.file, clip.inputs,
                                 string_or_null(star_of(inputs.session, clip.line)), clip.role,
                                 clip.start, clip.len, float_value(clip.gain),
                                 knots_value(clip.lane), clip.fade_in, clip.fade_out}));
  }
  Json roles = Json::array();
  for (const PlanRole& role : plan.roles) {
    roles.push_back(Json::array({role.id, float_value(role.db), role.mute, float_value(role.pan)}));
  }
  Json bed = nullptr;
  if (plan.bed) {
    // Without a bed this stays null, so raising kBedRender leaves the fingerprints of such plans
    // as they were.
    bed = Json::array({float_value(plan.bed->db), plan.bed->mute, knots_value(plan.bed->lane),
                       plan.bed->shape ? shape_value(*plan.bed->shape) : Json(nullptr),
                       kBedRender});
  }
  // The stems model counts only when the plan really blends stems; otherwise switching models
  // leaves the fingerprint alone.
  const bool separated = plan.bed && plan.bed->shape && plan.bed->shape->sep;
  const Json* created = json_member(inputs.cues, "created");

  Json value = Json::object();
  value["renderer"] = kRenderer;
  value["layout"] = layout_value(mix.layout);
  value["length"] = plan.length;
  // The cue list's "created" value is hashed as it stands, so a new value gives a new fingerprint
  // even when the clips come out the same.
  value["processed"] = created != nullptr ? *created : Json(nullptr);
  value["stale"] = texts_value(plan.stale);
  value["missing"] = texts_value(plan.missing);
  value["clips"] = std::move(clips);
  value["roles"] = std::move(roles);
  value["dialogue"] = float_value(mix.dialogue.db);
  // The bed's key is hashed even when the plan has no bed, for example when the mix sets its kind
  // to none.
  value["bed"] = Json::array({string_or_null(inputs.bed_key), std::move(bed)});
  value["master"] = float_value(mix.master.db);
  value["stems"] = separated ? string_or_null(inputs.stems_model) : Json(nullptr);
  auto text = json_text(value, JsonLayout::Compact);
  if (!text) return Unexpected(error_from_json(text.error()));
  return sha1_hex(*text);
}

struct Placed {
  std::vector<PlanClip> clips;
  std::set<std::string> lines;
};

// Step by step through the cues: the usable ones become clips, in the cues' order.
Result<Placed> place_cues(const PlanInputs& inputs, const Mix& mix) {
  const double target = number_or(json_member(inputs.film, "voiceLufs"), -16);
  // The map points into inputs.script rather than copying lines. A repeated id keeps the last
  // line.
  std::map<std::string, const Json*> script_lines;
  if (const Json* lines = json_member(inputs.script, "lines"); lines && lines->is_array()) {
    for (const Json& line : *lines) {
      if (const auto id = json_text_member(line, "id")) script_lines.insert_or_assign(*id, &line);
    }
  }
  Placed placed;
  const Json* cues = json_member(inputs.cues, "cues");
  // No cue list is not an error: nothing is placed, and chosen lines that are not cut then show up
  // as missing.
  if (cues == nullptr || !cues->is_array()) return placed;
  for (const Json& cue : *cues) {
    const auto line = json_text_member(cue, "line");
    if (!line) continue;
    const auto script_line = script_lines.find(*line);
    if (script_line == script_lines.end() || is_cut(*script_line->second)) continue;
    // Tested before cue_entry, whose failure would end the plan, so a cue without an integer start
    // is merely skipped.
    if (!i64_member(cue, "startSample")) continue;

    auto entry = cue_entry(cue);
    if (!entry) return Unexpected(std::move(entry).error());
    // A start or end beyond the film's limit is no usable part of a film: such a cue
    // (imported from elsewhere) is passed over rather than padding a render with hours.
    if (entry->start < -kFilmLimit || entry->start > kFilmLimit) continue;
    const WavHead head = wav_header_seconds(inputs.processed / entry->file);
    if (!head.whole) {
      return Unexpected(error_new(ErrorCode::DeliveryStemMissing).with_string("file", entry->file));
    }
    const std::int64_t len = saturating_samples(head.seconds * kTimelineRate);
    // With the start already checked, this keeps the clip's end within the film limit, which
    // bounds the sum start + len used for the plan's length.
    if (len > kFilmLimit - entry->start) continue;
    // Recorded only after the last skip, so a cue passed over above leaves its line open to be
    // reported as missing. A stale clip still counts as placed.
    placed.lines.insert(*line);

    PlanClip clip;
    clip.line = *line;
    clip.take = text_or_empty(cue, "take");
    clip.file = std::move(entry->file);
    clip.inputs = text_or_empty(cue, "inputs");
    // The processor's cues name no role (only a "role" beside a role's own sound): the
    // line's role is the strip the clip plays through, a cue's own "roleId" the fallback.
    clip.role = text_or_empty(*script_line->second, "roleId");
    if (clip.role.empty()) clip.role = text_or_empty(cue, "roleId");
    clip.start = entry->start;
    clip.len = len;
    const auto settings = mix.clips.find(clip.take);
    // Declared as a named object so that the reference below has defaults to bind to, without
    // copying the stored settings.
    const ClipMix none;
    const ClipMix& clip_mix = settings != mix.clips.end() ? settings->second : none;
    const auto strip = mix.roles.find(clip.role);

    // Brings the cue to the film's target loudness: with a target of -16 and a cue at -18.456, the
    // level is 2.456, rounded to 2.46 dB. The clip's own trim is added after the rounding and
    // keeps its full precision.
    const auto level = two_decimals(target - number_or(json_member(cue, "lufs"), -18));
    if (!level) return Unexpected(error_internal("line level"));
    clip.gain = *level + clip_mix.db;

    std::vector<Knot> own;
    if (clip_mix.env) {
      const auto trim = i64_member(cue, "trim");
      const double fit = number_or(json_member(cue, "fit"), 1);
      // The envelope is used only if the cue still has exactly the fit it was drawn against; a
      // changed fit or an unreadable trim drops it and marks it stale.
      if (trim && fit == clip_mix.env->fit) {
        // A changed trim moves the clip's first sample, so the window slides with it: drawn at
        // trim 1000 and now at 1480, the envelope is read from position 480. The difference of two
        // 64-bit values may not fit in 64 bits, hence the wide type and the clamp.
        const Wide shift = Wide(*trim) - clip_mix.env->trim;
        const auto from = static_cast<std::int64_t>(std::clamp<Wide>(
            shift, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()));
        own = envelope_window(clip_mix.env->knots, from, len);
      } else {
        clip.env_stale = true;
      }
    }
    const std::vector<Knot> strip_env = strip != mix.roles.end() ? strip->second.env : std::vector<Knot>{};
    // Three dB lanes are summed. The clip's own knots already count from its first sample, while
    // the strip and dialogue lanes lie on the film's timeline and are windowed at the clip's
    // start. The fixed levels of strip and bus are not part of this; they travel in the plan's
    // roles and dialogue.
    clip.lane = add_envelopes(add_envelopes(own, envelope_window(strip_env, clip.start, len)),
                              envelope_window(mix.dialogue.env, clip.start, len));
    std::tie(clip.fade_in, clip.fade_out) = fit_fades(clip_mix.fade_in, clip_mix.fade_out, len);

    const auto star = star_of(inputs.session, clip.line);
    const auto key = inputs.cue_keys.find(clip.line);
    // A clip is current only if its take is the chosen one and the line's present cue key equals
    // the inputs it was rendered from. A line without a choice or a key is therefore stale.
    clip.stale = !(star && *star == clip.take && key != inputs.cue_keys.end() &&
                   key->second == clip.inputs);
    placed.clips.push_back(std::move(clip));
  }
  return placed;
}

// The spans where a chosen take of an unmuted role speaks, from the cues' "voice" frames.
std::vector<Span> voice_spans(const PlanInputs& inputs, const std::vector<PlanClip>& clips,
                              const std::set<std::string>& muted) {
  std::map<std::string, const Json*> voices;
  if (const Json* cues = json_member(inputs.cues, "cues"); cues && cues->is_array()) {
    for (const Json& cue : *cues) {
      const auto line = json_text_member(cue, "line");
      const Json* voice = json_member(cue, "voice");
      // When several cues name the same line, the last one with a "voice" member supplies the
      // frames.
      if (line && voice != nullptr) voices.insert_or_assign(*line, voice);
    }
  }
  std::vector<Span> spans;
  for (const PlanClip& clip : clips) {
    const auto star = star_of(inputs.session, clip.line);
    const auto voice = voices.find(clip.line);
    // A clip with an outdated cue key still ducks the bed, since only the choice of take is tested
    // here and not `stale`.
    if (!star || *star != clip.take || muted.contains(clip.role) || voice == voices.end()) continue;
    const Json& pair = *voice->second;
    const auto frame = [&](std::size_t i) {
      // A missing or non-numeric frame reads as 0, so a value that is no pair gives the span 0 to
      // 0, which the test below drops.
      return pair.is_array() && pair.size() > i && pair[i].is_number() ? pair[i].get<double>() : 0.0;
    };
    const Span span{frames_to_samples(frame(0), inputs.fps), frames_to_samples(frame(1), inputs.fps)};
    // Only spans a stored mix would keep, so a mix saved from the manifest passes its checks.
    if (span.first < span.second && span.first >= -kFilmLimit && span.second <= kFilmLimit) {
      spans.push_back(span);
    }
  }
  // Sorting comes before the cut so that the earliest spans are the ones kept, and it gives the
  // fixed order that the comparison with stored spans relies on. Overlapping spans are not merged
  // here.
  std::sort(spans.begin(), spans.end());
  if (spans.size() > kMostDuckSpans) spans.resize(kMostDuckSpans);
  return spans;
}

}  // namespace

Json layout_value(Layout layout) { return layout_text(layout); }

Json string_or_null(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Result<MixManifest> plan_mix_clips(const PlanInputs& inputs, const Mix& mix) {
  auto placed = place_cues(inputs, mix);
  if (!placed) return Unexpected(std::move(placed).error());
  MixManifest plan;
  plan.layout = mix.layout;
  plan.dialogue = mix.dialogue.db;
  plan.master = mix.master.db;
  plan.separation = inputs.stems;
  plan.clips = std::move(placed->clips);

  if (const Json* lines = json_member(inputs.script, "lines"); lines && lines->is_array()) {
    for (const Json& line : *lines) {
      const auto id = json_text_member(line, "id");
      // Missing means chosen and not cut, yet without a placed clip; a line with no chosen take is
      // not reported.
      if (id && !is_cut(line) && star_of(inputs.session, *id) && !placed->lines.contains(*id)) {
        plan.missing.push_back(*id);
      }
    }
  }

  // The set gives one strip per role that has a clip, sorted by id. A role without a strip in the
  // mix plays at 0 dB, unmuted and with pan 0.
  std::set<std::string> role_ids;
  for (const PlanClip& clip : plan.clips) role_ids.insert(clip.role);
  std::set<std::string> muted;
  for (const std::string& id : role_ids) {
    const auto strip = mix.roles.find(id);
    PlanRole role{id};
    if (strip != mix.roles.end()) {
      role.db = strip->second.db;
      role.mute = strip->second.mute;
      role.pan = strip->second.pan;
    }
    if (role.mute) muted.insert(id);
    plan.roles.push_back(std::move(role));
  }

  const Bed& bed = mix.bed;
  const Duck& duck = bed.duck;
  std::vector<Span> fresh = voice_spans(inputs, plan.clips, muted);
  // Stored spans take precedence over those just found, even when they are out of date. This may
  // refer to `fresh`, so `fresh` must not be moved from until the envelopes are built.
  const std::vector<Span>& spans = bed.generated ? bed.generated->spans : fresh;
  const std::int64_t attack = ms_to_samples(duck.attack);
  const std::int64_t hold = ms_to_samples(duck.hold);
  const std::int64_t release = ms_to_samples(duck.release);
  std::vector<Knot> duck_knots;
  if (duck.on) duck_knots = duck_envelope(spans, duck.depth, attack, hold, release);

  std::optional<SepPlan> sep;
  // The blend needs ready stems and the original sound as the bed. It does not need ducking to be
  // on, though its weight follows the same spans and times.
  if (bed.sep && bed.sep->on && inputs.stems == SeparationState::Ready &&
      bed.kind == BedKind::Original) {
    // One knot of 1.0 at position 0 is the weight for blending everywhere; otherwise an envelope
    // of depth 1, with its sign turned, raises the weight around the spans.
    sep = SepPlan{bed.sep->everywhere ? std::vector<Knot>{{0, 1.0}}
                                      : negated(duck_envelope(spans, 1, attack, hold, release)),
                  linear(bed.sep->music), linear(bed.sep->effects), 0.0};
  }
  std::optional<std::vector<Knot>> band;
  std::vector<Knot> bed_lane;
  // Ducking goes either to the speech band or to the whole bed, never both. With a separation
  // plan, even speech-band ducking takes the other branch and lowers the whole bed.
  if (!sep && duck.on && duck.band == DuckBand::Speech && !duck_knots.empty()) {
    band = std::move(duck_knots);
    bed_lane = bed.env;
  } else {
    bed_lane = add_envelopes(bed.env, duck_knots);
  }
  if (bed.kind != BedKind::None && inputs.bed_key) {
    std::optional<Shape> shape;
    if (sep || band) shape = Shape{std::move(sep), std::move(band)};
    plan.bed = PlanBed{bed.kind, bed.db, bed.mute, std::move(bed_lane), std::move(shape)};
  }

  plan.length = frames_to_samples(number_or(json_member(inputs.film, "frames"), 0), inputs.fps);
  // A clip may outlast the film: with a film of 48000 samples and a clip of 12000 starting at
  // 40000, the length becomes 52000.
  for (const PlanClip& clip : plan.clips) plan.length = std::max(plan.length, clip.start + clip.len);
  for (const PlanClip& clip : plan.clips) {
    if (clip.stale) plan.stale.push_back(clip.line);
  }
  plan.duck.on = duck.on;
  // Stored spans are compared exactly, so one shifted, added or lost span marks them stale. With
  // ducking off or nothing stored, the flag stays false.
  plan.duck.stale = duck.on && bed.generated &&
                    (bed.generated->v != 1 || bed.generated->spans != fresh);
  // Moving `fresh` is possible only now, after the comparison above and the last use of `spans`.
  plan.duck.fresh = Generated{1, std::move(fresh)};

  auto print = fingerprint(inputs, mix, plan);
  if (!print) return Unexpected(std::move(print).error());
  plan.fingerprint = std::move(*print);
  return plan;
}

}  // namespace dubdesk
