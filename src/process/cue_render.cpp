#include "process/cue_render.hpp"

#include <algorithm>
#include <cmath>
#include <charconv>

#include "audio_file/f32_file.hpp"
#include "dsp/speech_span.hpp"
#include "process/effects_space.hpp"
#include "process/level_render.hpp"
#include "process/process_context.hpp"

namespace dubdesk {

namespace {

std::string four_decimals(double value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4).ptr;
  return std::string(text, end);
}

}  // namespace

Result<CueRender> render_cue(const ProcessContext& context, const std::filesystem::path& take,
                             const std::filesystem::path& out, double tempo,
                             std::span<const SampleRange> breaths,
                             std::span<const double> tone_gains) {
  const auto& work = context.work_folder;
  const std::string chain =
      voice_chain_filter(context.recipe, tempo, breaths, tone_gains, context.forms);
  if (auto done = render_denoised(context, take, work / "a.wav", chain); !done) {
    return Unexpected(std::move(done.error()));
  }
  const auto raw = work / "a.f32";
  if (auto done = context
                      .run({"-y", "-i", (work / "a.wav").string(), "-ac", "1", "-ar", "48000",
                            "-f", "f32le", raw.string()})
                      .run();
      !done) {
    return Unexpected(std::move(done.error()));
  }
  const auto samples = read_f32_file(raw);
  if (!samples) return Unexpected(samples.error());
  const SpeechFinding voice = find_speech(*samples, 48000);
  if (!voice.span || voice.span->end - voice.span->start < 0.15) {
    AppError error = error_new(ErrorCode::ProcessSilentTake).with_string("take", take.filename().string());
    error.params["threshold"] = static_cast<double>(std::round(voice.threshold));
    return Unexpected(std::move(error));
  }
  const double head = std::max(voice.span->start - 0.08, 0.0);
  const double tail = std::min(voice.span->end + 0.25, static_cast<double>(samples->size()) / 48000);

  const auto characterised = render_effects(context, work / "a.wav", work / "a.char.wav");
  if (!characterised) return Unexpected(characterised.error());
  const auto cut = work / "b.wav";
  if (auto done = context
                      .run({"-y", "-i", characterised->string(), "-af",
                            "atrim=start=" + four_decimals(head) + ":end=" + four_decimals(tail) +
                                ",asetpts=PTS-STARTPTS,afade=t=in:d=0.02,afade=t=out:st=" +
                                four_decimals((tail - head) - 0.06) + ":d=0.06",
                            "-c:a", "pcm_f32le", cut.string()})
                      .run();
      !done) {
    return Unexpected(std::move(done.error()));
  }
  const auto roomed = render_space(context, cut, work / "c.wav");
  if (!roomed) return Unexpected(roomed.error());
  const auto lufs = render_level(context, roomed->first, out);
  if (!lufs) return Unexpected(lufs.error());
  return CueRender{voice.span->start, head, voice.span->end, (tail - head) + roomed->second, *lufs};
}

}  // namespace dubdesk
