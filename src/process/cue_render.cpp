/*
 * Renders a take through the voice chain and cuts the spoken part out of it. The cut is a callback
 * handed to render_voice: it decodes the denoised file, finds the speech and returns the trim and
 * fade filters, leaving the span, head and tail in the surrounding locals. Those locals are read
 * only after render_voice succeeds, to fill in the cue's measurements.
 */
#include "process/cue_render.hpp"

#include <algorithm>
#include <cmath>
#include <charconv>

#include "dsp/speech_span.hpp"
#include "ffmpeg/filter_graph.hpp"
#include "process/process_context.hpp"
#include "process/voice_render.hpp"
#include "render/render_plan.hpp"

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
  const std::string chain =
      voice_chain_filter(context.recipe, tempo, breaths, tone_gains, context.forms);
  std::optional<SpeechSpan> span;
  double head = 0;
  double tail = 0;
  // The voice with 80 ms before it and 250 ms after it, faded in and out.
  const VoiceCut cut = [&](const std::filesystem::path& denoised) -> Result<FilterChain> {
    RenderPlan decode;
    decode.sources = {{denoised}};
    const auto samples = render_to_samples(decode, 48000, 1, context.runner());
    if (!samples) return Unexpected(samples.error());
    const SpeechFinding voice = find_speech(*samples, 48000);
    if (!voice.span || voice.span->end - voice.span->start < 0.15) {
      AppError error =
          error_new(ErrorCode::ProcessSilentTake).with_string("take", take.filename().string());
      error.params["threshold"] = static_cast<double>(std::round(voice.threshold));
      return Unexpected(std::move(error));
    }
    span = voice.span;
    // The margins stop at the ends of the audio: speech from 0.05 s to 1.20 s in a file of 1.30 s
    // gives head 0 and tail 1.30, not -0.03 and 1.45.
    head = std::max(voice.span->start - 0.08, 0.0);
    tail = std::min(voice.span->end + 0.25, static_cast<double>(samples->size()) / 48000);
    // Timestamps restart at 0 after the trim, so the start of the fade-out is counted from head:
    // with head 0 and tail 1.30 it is 1.24 s.
    return FilterChain(Filter("atrim").set("start", four_decimals(head)).set("end", four_decimals(tail)))
        .then(Filter("asetpts").arg("PTS-STARTPTS"))
        .then(Filter("afade").set("t", "in").set("d", "0.02"))
        .then(Filter("afade").set("t", "out").set("st", four_decimals((tail - head) - 0.06)).set("d", "0.06"));
  };
  const auto rendered = render_voice(context, take, chain, "a", out, cut);
  if (!rendered) return Unexpected(rendered.error());
  return CueRender{span->start, head, span->end, (tail - head) + rendered->room_tail, rendered->lufs};
}

}  // namespace dubdesk
