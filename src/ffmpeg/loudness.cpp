/*
 * Measures loudness by running the tool's meter into a null output and parsing the summary from
 * the kept error output. measure_lufs runs the file as it is first, and turns to loop_count and a
 * second run only when the first succeeded without a valid value. metadata_value starts no tool
 * and works on text the caller already holds.
 */
#include "ffmpeg/loudness.hpp"

#include <cmath>
#include <vector>

#include "audio_file/header_seconds.hpp"
#include "core/utf8_text.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/filter_forms.hpp"
#include "ffmpeg/lufs_summary.hpp"
#include "ffmpeg/number_text.hpp"
#include "ffmpeg/text_lines.hpp"

namespace dubdesk {
namespace {

constexpr double kShortestMeasured = 3.0;  // seconds the meter needs for a gated value

// One run of the meter over the input that `input_args` name: the run's failure, or the
// summary's value when valid.
Result<std::optional<double>> meter_run(const std::filesystem::path& tool, Args input_args) {
  input_args.insert(input_args.end(),
                    {"-af", loudness_meter_filter().text(), "-f", "null", "-"});
  auto text = FfmpegRun(tool, std::move(input_args)).run();
  if (!text) return Unexpected(std::move(text).error());
  return parse_lufs_summary(*text);
}

}  // namespace

std::optional<std::uint32_t> loop_count(double seconds) {
  // Phrased as a negated range so that NaN, which fails both comparisons, gives none too.
  if (!(seconds > 0.0 && seconds < kShortestMeasured)) return std::nullopt;
  const double count = std::ceil(kShortestMeasured / seconds);
  // 0.8 seconds gives ceil(3.75) = 4. The cap is tested before the cast because converting a
  // double outside the target's range is undefined.
  return count >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(count);
}

std::optional<double> measure_lufs(const std::filesystem::path& tool,
                                   const std::filesystem::path& file) {
  const std::string input = file.string();
  const auto first = meter_run(tool, {"-i", input});
  // Two layers are told apart here: a failed run ends the measurement, while a run without a value
  // goes on to the loop.
  if (!first) return std::nullopt;
  if (*first) return *first;
  const auto loops = loop_count(wav_header_seconds(file).seconds);
  if (!loops) return std::nullopt;
  // "-stream_loop" is an input option, so it must stand before its "-i".
  const auto looped = meter_run(tool, {"-stream_loop", std::to_string(*loops), "-i", input});
  return looped ? *looped : std::nullopt;
}

std::optional<double> metadata_value(std::string_view text, std::string_view key) {
  const std::vector<std::string_view> lines = text_lines(text);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    // The "=" must follow the key directly, or a longer key with the same beginning would match;
    // the size test keeps that index in range.
    if (!line->starts_with(key) || line->size() <= key.size() || (*line)[key.size()] != '=') {
      continue;
    }
    if (const auto value = read_float(trim_white_space(line->substr(key.size() + 1)))) {
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace dubdesk
