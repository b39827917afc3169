#include "process/cue_render.hpp"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <compare>
#include <vector>

#include "audio_file/f32_file.hpp"
#include "process/effects_space.hpp"
#include "process/level_render.hpp"
#include "process/process_context.hpp"

namespace dubdesk {

namespace {

constexpr std::size_t kBlock = 480;

std::string four_decimals(double value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4).ptr;
  return std::string(text, end);
}

}  // namespace

VoiceLimits find_voice(std::span<const float> samples) {
  const std::size_t blocks = samples.size() / kBlock;
  std::vector<double> levels(blocks);
  for (std::size_t b = 0; b < blocks; ++b) {
    double sum = 0;
    for (std::size_t i = b * kBlock; i < (b + 1) * kBlock; ++i) {
      sum += static_cast<double>(samples[i]) * samples[i];
    }
    levels[b] = 10 * std::log10(sum / kBlock + 1e-12);
  }
  std::vector<double> sorted = levels;
  std::sort(sorted.begin(), sorted.end(),
            [](double a, double b) { return std::strong_order(a, b) > 0; });
  const std::size_t k = blocks / 20;
  VoiceLimits limits;
  limits.threshold = k < blocks ? std::max(sorted[k] - 25, -65.0) : -65.0;
  const auto counts = [&](std::size_t b) { return levels[b] > limits.threshold; };
  const auto run_of = [&](std::size_t first, std::size_t count) {
    for (std::size_t b = first; b < first + count; ++b) {
      if (!counts(b)) return false;
    }
    return true;
  };
  std::optional<std::size_t> onset;
  for (std::size_t j = 0; j + 12 <= blocks && !onset; ++j) {
    if (run_of(j, 12)) onset = j;
  }
  std::optional<std::size_t> end;
  for (std::size_t e = blocks; e-- > 3 && !end;) {
    if (run_of(e - 3, 4)) end = e;
  }
  if (onset && end) {
    limits.onset = static_cast<double>(*onset * kBlock) / 48000;
    limits.end = static_cast<double>((*end + 1) * kBlock) / 48000;
  }
  return limits;
}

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
  const VoiceLimits voice = find_voice(*samples);
  if (voice.end - voice.onset < 0.15) {
    AppError error = error_new(ErrorCode::ProcessSilentTake).with_string("take", take.filename().string());
    error.params["threshold"] = static_cast<double>(std::round(voice.threshold));
    return Unexpected(std::move(error));
  }
  const double head = std::max(voice.onset - 0.08, 0.0);
  const double tail = std::min(voice.end + 0.25, static_cast<double>(samples->size()) / 48000);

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
  return CueRender{voice.onset, head, voice.end, (tail - head) + roomed->second, *lufs};
}

}  // namespace dubdesk
