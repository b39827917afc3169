#include "export/mix_render_plan.hpp"

#include <string>
#include <system_error>
#include <utility>

#include "mix/mix_plan.hpp"
#include "stems/bed_source.hpp"
#include "stems/stems_record.hpp"
#include "stems/stems_state.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

Result<MixRenderPlan> mix_render_plan(const Studio& studio, const Catalogue& catalogue,
                                      const fs::path& folder, ProjectBundle bundle,
                                      std::optional<Mix> mix) {
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  BedFile media = bed_file(folder, bundle.film);
  MixRenderPlan plan;
  std::error_code ec;
  if (fs::is_regular_file(media.path, ec)) {
    auto probe = probe_media(*studio.ffmpeg, media.path);
    if (!probe) return Unexpected(std::move(probe).error());
    plan.probe = std::move(*probe);
  }
  std::optional<std::string> key;
  if (plan.probe && !plan.probe->audio.empty()) key = bed_source_key(media.path, media.stream);
  const SeparationState stems = stems_state(folder, key, catalogue);
  std::optional<std::string> model;
  if (auto record = read_stems_record(folder)) model = std::move(record->model);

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
  plan.media = std::move(media.path);
  plan.bed_track = media.stream;
  return plan;
}

}  // namespace dubdesk
