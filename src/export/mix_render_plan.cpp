/*
 * Gathers what a render needs by following the film media: it is located, probed, and, if it has
 * audio, given a bed key that decides the state of the separated stems. Key, state and bundle
 * documents then feed the clip planner, whose result in turn selects the room tones. Strict and
 * lenient planning differ only in whether missing media is refused. A second function reads a
 * finished plan and tells why the originals stay out of a delivery.
 */
#include "export/mix_render_plan.hpp"

#include <string>
#include <system_error>
#include <utility>

#include "core/json/json_member.hpp"
#include "mix/mix_plan.hpp"
#include "stems/bed_source.hpp"
#include "stems/stems_record.hpp"
#include "stems/stems_state.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

double film_duration(const Json& film) {
  const Json* frames = json_member(film, "frames");
  const Json* fps = json_member(film, "fps");
  // The negated comparison also turns away a NaN rate. With 250 frames at 25 fps the result is 10
  // seconds; without a numeric frame count it is 0.
  if (fps == nullptr || !fps->is_number() || !(fps->get<double>() > 0)) return 0;
  const double count = frames != nullptr && frames->is_number() ? frames->get<double>() : 0;
  return count / fps->get<double>();
}

}  // namespace

Result<MixRenderPlan> mix_render_plan(const Studio& studio, const Catalogue& catalogue,
                                      const fs::path& folder, const ProjectBundle& bundle, bool strict,
                                      std::optional<Mix> mix) {
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  BedFile media = bed_file(folder, bundle.film);
  if (strict && media.missing) {
    return Unexpected(
        error_new(ErrorCode::DeliveryOriginalMissing).with_string("name", std::move(*media.missing)));
  }
  MixRenderPlan plan;
  std::error_code ec;
  // A lenient plan passes over media that is no file and leaves the probe empty, which later means
  // no bed key and a duration taken from the film document. A probe that fails on an existing file
  // is an error in both modes.
  if (fs::is_regular_file(media.path, ec)) {
    auto probe = probe_media(*studio.ffmpeg, media.path);
    if (!probe) return Unexpected(std::move(probe).error());
    plan.probe = std::move(*probe);
  } else if (strict) {
    return Unexpected(error_new(ErrorCode::DeliveryNoVideo));
  }
  std::optional<std::string> key;
  // Media without an audio stream gets no key, so the stems state and the clip plan are both
  // worked out without one.
  if (plan.probe && !plan.probe->audio.empty()) key = bed_source_key(media.path, media.stream);
  const SeparationState stems = stems_state(folder, key, catalogue);
  std::optional<std::string> model;
  if (auto record = read_stems_record(folder)) model = std::move(record->model);

  // The key is moved into the inputs here, so stems_state has to have read it before.
  const PlanInputs inputs{.bed_key = std::move(key),
                          .stems_model = std::move(model),
                          .script = bundle.script,
                          .session = bundle.session,
                          .cues = bundle.cues,
                          .film = bundle.film,
                          .cue_keys = bundle.cue_keys,
                          .processed = folder / "processed",
                          .fps = bundle.fps,
                          .stems = stems};
  auto clips = plan_mix_clips(inputs, mix ? *mix : bundle.mix);
  if (!clips) return Unexpected(std::move(clips).error());
  plan.clips = std::move(*clips);
  // The path is given away only now, after the file check, the probe and the bed key have used it.
  plan.media = std::move(media.path);
  plan.bed_track = media.stream;
  plan.duration = plan.probe ? plan.probe->duration : film_duration(bundle.film);
  // The room tones are picked by the planned clips, so plan.clips must already be filled.
  plan.room = gather_room_tones(folder, bundle.session, plan.clips);
  return plan;
}

Json originals_withheld(const MixRenderPlan& plan) {
  const auto& bed = plan.clips.bed;
  // The probe and bed are tested before the bed is dereferenced; a muted bed or one of another
  // kind gives the same answer as none.
  if (!plan.probe || !bed || bed->mute || bed->kind != BedKind::Original) return "noBed";
  if (plan.clips.separation == SeparationState::Ready) return nullptr;
  return std::string(separation_state_text(plan.clips.separation));
}

}  // namespace dubdesk
