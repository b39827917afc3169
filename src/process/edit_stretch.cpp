/*
 * Builds the filter text of a heal edit and runs one stretch of samples through ffmpeg as raw
 * 32-bit floats. A stretch is copied out with its surroundings, written to a temporary file,
 * filtered into a second one, read back and cut to the wanted range. That last cut works by
 * position alone, so a filter passed in has to return as many samples as it gets, without shifting
 * them. The heal filter meets this by padding the end and trimming its own delay from the front.
 */
#include "process/edit_stretch.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "audio_file/f32_file.hpp"
#include "core/files.hpp"
#include "core/json/number.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/filter_graph.hpp"
#include "process/scratch_files.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

constexpr int kHealWindow = 2048;
constexpr int kHealDelay = 1536;  // the window less its hop at an overlap of 0.75

// A 32-bit float in the shortest decimal form that reads back as the same float.
std::string float32_text(float value) {
  char text[64];
  // Fixed notation keeps exponents out of the filter expression, and the buffer has room for a
  // gain of ordinary size.
  const auto done = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, done.ptr);
}

AppError stretch_failed(std::string detail) {
  return error_new(ErrorCode::EditFailed).with_detail(detail);
}

}  // namespace

std::string heal_filter_text(double lo, double hi, double db, std::uint32_t rate) {
  // The band is widened to whole bins, down at the low edge and up at the high one. At 48000 Hz,
  // 1000 to 2000 Hz gives 42.67 and 85.33, so bins 42 to 86 are scaled.
  const double first_bin = std::floor(lo * kHealWindow / rate);
  const double last_bin = std::ceil(hi * kHealWindow / rate);
  // Decibels of amplitude become a factor, so -6 dB gives about 0.501. Real and imaginary parts
  // are both multiplied by it, which changes a bin's level and leaves its phase alone.
  const float gain = static_cast<float>(std::pow(10.0, db / 20.0));
  const std::string expression = "if(between(b," + plain_number_text(first_bin) + "," +
                                 plain_number_text(last_bin) + ")," + float32_text(gain) + ",1)";
  return FilterChain(Filter("apad").set("pad_len", std::to_string(kHealDelay)))
      .then(Filter("afftfilt")
                .expr("real", "re*" + expression)
                .expr("imag", "im*" + expression)
                .set("win_size", std::to_string(kHealWindow))
                .set("overlap", "0.75"))
      .then(Filter("atrim").set("start_sample", std::to_string(kHealDelay)))
      .text();
}

Result<std::vector<float>> render_stretch(const std::optional<fs::path>& ffmpeg,
                                          std::span<const float> x, std::size_t start,
                                          std::size_t end, std::uint32_t rate,
                                          const std::string& filter, const fs::path& work) {
  if (!ffmpeg) return Unexpected(error_new(ErrorCode::EditNeedsFfmpeg));
  const auto margin = static_cast<std::size_t>(std::trunc(rate * 0.1));
  const std::size_t from = start > margin ? start - margin : 0;
  const std::size_t until = std::min(end + margin, x.size());
  // Sized for a full margin on both sides, with zeros where the take has no audio. At 48000 Hz the
  // margin is 4800, so a stretch from 1000 to 5000 sends 13600 samples: 0 to 9800 of the take,
  // then 3800 zeros.
  std::vector<float> sent((end - start) + 2 * margin, 0.0F);
  if (until > from) {
    std::copy_n(x.begin() + static_cast<std::ptrdiff_t>(from), std::min(until - from, sent.size()),
                sent.begin());
  }

  ScratchFiles scratch;
  std::string bytes(sent.size() * sizeof(float), '\0');
  std::memcpy(bytes.data(), sent.data(), bytes.size());  // the machine's order is little-endian
  auto in = write_temp_file(work, "edit-in", bytes);
  if (!in) return Unexpected(error_io(in.error()));
  scratch.add(*in);
  auto out = create_temp_file(work, "edit-out");
  if (!out) return Unexpected(error_io(out.error()));
  scratch.add(out->path);
  // Our own handle is let go here, because the tool opens the output by its path and -y lets it
  // overwrite the empty file.
  out->file.reset();

  const Args args = {"-y",  "-v",         "error",   "-f",          "f32le",
                     "-ar", std::to_string(rate), "-ac", "1",       "-i",
                     in->string(), "-af", filter, "-f", "f32le",
                     "-c:a", "pcm_f32le", out->path.string()};
  if (auto ran = FfmpegRun(*ffmpeg, args).run(); !ran) {
    return Unexpected(stretch_failed(error_text(ran.error())));
  }
  auto processed = read_f32_file(out->path);
  if (!processed) return Unexpected(std::move(processed.error()));
  // Another length would mean that the samples have moved, and the cut below could then run past
  // the end.
  if (processed->size() != sent.size()) {
    return Unexpected(stretch_failed("ffmpeg returned " + std::to_string(processed->size()) +
                                     " samples instead of " + std::to_string(sent.size())));
  }
  // The stretch begins a full margin in, or less near the start of the take: for a start of 1000
  // the offset is 1000, not 4800.
  const auto offset = static_cast<std::ptrdiff_t>(start - from);
  return std::vector<float>(processed->begin() + offset,
                            processed->begin() + offset + static_cast<std::ptrdiff_t>(end - start));
}

}  // namespace dubdesk
