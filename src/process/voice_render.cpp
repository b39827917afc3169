/*
 * Runs a take through denoising with the voice chain, effects, an optional cut, the room and the
 * level, each step reading the file the one before it produced. The first failure ends the run and
 * is returned. The normalising gain, room tail and loudness are collected on the way into the
 * VoiceRender.
 */
#include "process/voice_render.hpp"

#include "process/effects_space.hpp"
#include "process/level_render.hpp"
#include "process/process_context.hpp"
#include "render/render_plan.hpp"

namespace dubdesk {

Result<VoiceRender> render_voice(const ProcessContext& context, const std::filesystem::path& take,
                                 const std::string& voice_chain, const std::string& stem,
                                 const std::filesystem::path& output, const VoiceCut& cut) {
  const auto& work = context.work_folder;
  const auto denoised = work / (stem + ".wav");
  VoiceRender render;
  const auto gain = render_denoised(context, take, denoised, voice_chain);
  if (!gain) return Unexpected(gain.error());
  render.gain = *gain;
  std::optional<FilterChain> cut_chain;
  if (cut) {
    // Worked out from the denoised file, before the effects alter the sound, and applied further
    // down to the effects' result.
    auto chain = cut(denoised);
    if (!chain) return Unexpected(std::move(chain.error()));
    cut_chain = std::move(*chain);
  }
  auto characterised = render_effects(context, denoised, work / (stem + ".char.wav"));
  if (!characterised) return Unexpected(characterised.error());
  if (cut_chain) {
    RenderPlan plan;
    plan.sources = {{*characterised}};
    plan.stages = {FilterStage{*cut_chain}};
    const auto cut_file = work / (stem + ".cut.wav");
    if (auto done = render_to_file(plan, {cut_file}, context.runner()); !done) {
      return Unexpected(done.error());
    }
    characterised = cut_file;
  }
  // Comes after the cut, so the tail the room adds is not cut off with the voice.
  const auto roomed = render_space(context, *characterised, work / (stem + ".space.wav"));
  if (!roomed) return Unexpected(roomed.error());
  render.room_tail = roomed->second;
  const auto lufs = render_level(context, roomed->first, output);
  if (!lufs) return Unexpected(lufs.error());
  render.lufs = *lufs;
  return render;
}

}  // namespace dubdesk
