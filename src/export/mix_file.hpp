#pragma once
// The project's mix rendered once to a 48 kHz 32-bit float WAV of one or two channels, the
// file that mastering and encoding read: the mix streamed from the renderer, with the
// room tone laid into the voice's gaps on the way when the delivery needs it, into the file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/error.hpp"
#include "core/job/job_ticket.hpp"
#include "export/audio_meter.hpp"
#include "export/mix_render_plan.hpp"
#include "library/studio.hpp"
#include "process/room_tone_loops.hpp"
#include "process/room_tone_plan.hpp"

namespace dubdesk {

// The plan's duration written with three decimals, read back, times 48000, rounded half
// away from zero; 0 for a duration that is not a number; saturated at the int64 range.
std::int64_t duration_samples(const MixRenderPlan& plan);

// What the room-tone fill reads of the plan: its clips, roles, levels, length and layout,
// and the room tones of `room` (which the caller checked is present).
RoomTonePlan room_tone_plan_of(const MixRenderPlan& plan);

// The fill of the voice's gaps, made only when the plan has room tone, the delivery limits
// the noise floor and the bed is absent or muted; none otherwise or when no room tone
// yielded material. The fill's failure (measuring the cues, decoding a tone) is the answer.
Result<std::optional<RoomToneFill>> build_room_tone_fill(const Studio& studio,
                                                         const std::filesystem::path& folder,
                                                         const MixRenderPlan& plan,
                                                         bool noise_limited);

// Renders the mix into `output` for at least duration_samples frames (on to the bed's end),
// with the fill when given, and answers the figures of the samples written, metered on
// their way; `progress` hears the share rendered. The tool's start-up error;
// "delivery.notProcessed" for a plan without clips, before anything starts; the errors of
// open_stem_decoders and render_mix; "mix.writeFailed" ("detail") when the file cannot be
// written; "mix.bedUnreadable" when a bed decoder failed. The bed decoders are ended and
// reaped on every path; on failure the file may be incomplete (the caller removes it).
// Under a ticket a cancel stops the render at its next block: "cancelled".
Result<AudioFigures> render_mix_to_file(const Studio& studio, const std::filesystem::path& folder,
                          const MixRenderPlan& plan, const std::optional<RoomToneFill>& fill,
                          const std::filesystem::path& output,
                          const std::function<void(double)>& progress,
                          const std::optional<JobTicket>& ticket = std::nullopt);

}  // namespace dubdesk
