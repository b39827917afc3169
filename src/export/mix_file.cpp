/*
 * Renders a planned mix into a float WAV and returns the figures metered on the way.
 * build_room_tone_fill first decides whether gaps get room tone, handing over the plan in the form
 * room_tone_plan_of gives it. render_mix_to_file then sends the samples through a chain of sinks,
 * from ticket check to optional fill to meter to file, while decoders feed the bed. Both take the
 * length from duration_samples, so fill and render agree on the end.
 */
#include "export/mix_file.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "audio_file/f32_wav_file.hpp"
#include "core/job/ticket_sink.hpp"
#include "export/bed_decoders.hpp"
#include "mix/mix_render.hpp"
#include "process/room_tone_fill.hpp"
#include "process/room_tone_writer.hpp"

namespace dubdesk {

namespace {

std::uint16_t channels_of(const MixManifest& clips) { return clips.layout == Layout::Mono ? 1 : 2; }

std::vector<EnvelopeKnot> envelope_of(const std::vector<Knot>& lane) {
  std::vector<EnvelopeKnot> out;
  out.reserve(lane.size());
  for (const auto& [position, value] : lane) out.push_back({position, value});
  return out;
}

}  // namespace

// Rounds to milliseconds first and to samples at 48 kHz after: 1.2345678 becomes "1.235" and then
// 59280. Rounding straight to samples would give a different length.
std::int64_t duration_samples(const MixRenderPlan& plan) {
  if (std::isnan(plan.duration)) return 0;
  // The largest finite double has 309 digits before the point, so 512 bytes hold it. An infinity
  // is printed as text that strtold reads back, and the limits below catch it.
  char text[512];
  std::snprintf(text, sizeof text, "%.3f", plan.duration);
  const long double samples = std::round(std::strtold(text, nullptr) * 48000.0L);
  // Converting a value outside the integer's range is undefined, so both ends are clamped before
  // the cast.
  if (samples >= static_cast<long double>(std::numeric_limits<std::int64_t>::max())) {
    return std::numeric_limits<std::int64_t>::max();
  }
  if (samples <= static_cast<long double>(std::numeric_limits<std::int64_t>::min())) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return static_cast<std::int64_t>(samples);
}

RoomTonePlan room_tone_plan_of(const MixRenderPlan& plan) {
  RoomTonePlan out;
  for (const PlanClip& clip : plan.clips.clips) {
    out.clips.push_back({.role = clip.role,
                         .take = clip.take,
                         .cue = clip.file,
                         .start = clip.start,
                         .length = clip.len,
                         .gain_db = clip.gain,
                         .fade_in = clip.fade_in,
                         .fade_out = clip.fade_out,
                         .envelope = envelope_of(clip.lane)});
  }
  for (const PlanRole& role : plan.clips.roles) {
    out.roles.push_back({.id = role.id, .strip_db = role.db, .muted = role.mute});
  }
  out.dialogue_db = plan.clips.dialogue;
  out.master_db = plan.clips.master;
  out.render_length = duration_samples(plan);
  out.channels = channels_of(plan.clips);
  // Without room data the high-pass, take levels and room tones keep their defaults.
  if (plan.room) {
    out.high_pass.then_built(plan.room->hpf);
    out.take_lufs = plan.room->take_lufs;
    out.project_room_tone = plan.room->project_tone;
    for (const RoomToneGroup& group : plan.room->groups) {
      out.role_room_tones.push_back({group.path, group.roles});
    }
  }
  return out;
}

// An empty optional is a success and means an unfilled render. That is the answer without room
// data, for a profile with no noise limit, or when a bed is heard.
Result<std::optional<RoomToneFill>> build_room_tone_fill(const Studio& studio,
                                                         const std::filesystem::path& folder,
                                                         const MixRenderPlan& plan,
                                                         bool noise_limited) {
  // A muted bed counts as not heard, so the gaps may still be filled.
  const bool bed_heard = plan.clips.bed && !plan.clips.bed->mute;
  if (!plan.room || !noise_limited || bed_heard) return std::optional<RoomToneFill>{};
  return room_tone_fill(room_tone_plan_of(plan), folder / "processed", studio.ffmpeg);
}

Result<AudioFigures> render_mix_to_file(const Studio& studio, const std::filesystem::path& folder,
                          const MixRenderPlan& plan, const std::optional<RoomToneFill>& fill,
                          const std::filesystem::path& output,
                          const std::function<void(double)>& progress,
                          const std::optional<JobTicket>& ticket) {
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  // Refused before a decoder starts or a file is created, even when the plan has a bed.
  if (plan.clips.clips.empty()) return Unexpected(error_new(ErrorCode::DeliveryNotProcessed));
  auto decoders = open_stem_decoders(studio.ffmpeg, folder, plan);
  if (!decoders) return Unexpected(std::move(decoders.error()));
  // Ends the bed's decoders on every path below, so none outlives the render.
  const auto end_bed = [&decoders]() {
    if (!*decoders) return true;
    // Moved out and reset so that a second call finds nothing to wait for and answers true. The
    // bed reader pointer taken below is invalid afterwards.
    auto taken = std::move(**decoders);
    decoders->reset();
    return wait_decoders(std::move(taken));
  };
  auto file = create_float_wav(output, channels_of(plan.clips));
  if (!file) {
    end_bed();
    return Unexpected(error_new(ErrorCode::MixWriteFailed).with_detail(error_detail(file.error())));
  }
  // Sits directly before the file, so the figures include the room tone written by the filler.
  MeteringSink metered(*file, channels_of(plan.clips));
  std::optional<RoomToneWriter> filled;
  if (fill) filled.emplace(*fill, metered);
  ByteSink& unticketed = filled ? static_cast<ByteSink&>(*filled) : metered;
  std::optional<TicketSink> ticketed;
  // Outermost, so a cancel stops the samples before they reach the fill, the meter or the file.
  if (ticket) ticketed.emplace(unticketed, *ticket);
  ByteSink& sink = ticketed ? static_cast<ByteSink&>(*ticketed) : unticketed;
  ByteReader* bed = *decoders ? (*decoders)->reader.get() : nullptr;
  auto rendered = render_mix(plan.clips, folder / "processed", bed, duration_samples(plan), sink,
                             progress);
  if (!rendered && ticket) rendered = Unexpected(ticket->failure(std::move(rendered.error())));
  // The file is finished only after a whole render; otherwise an empty result stands in, and the
  // return for the failed render comes before it is looked at.
  Result<Json> written = rendered ? std::move(*file).finish() : Result<Json>{};
  // Waited for even after a failed render. Errors are then answered in the order render, file,
  // bed.
  const bool bed_ok = end_bed();
  if (!rendered) return Unexpected(std::move(rendered.error()));
  if (!written) return Unexpected(error_new(ErrorCode::MixWriteFailed).with_detail(error_detail(written.error())));
  // A decoder that ended badly may have cut the bed short, so a render that otherwise succeeded is
  // still refused.
  if (!bed_ok) return Unexpected(error_new(ErrorCode::MixBedUnreadable));
  return std::move(metered).finish();
}

}  // namespace dubdesk
