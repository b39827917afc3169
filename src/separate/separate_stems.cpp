#include "separate/separate_stems.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/process/pipe_reader.hpp"
#include "core/process/pipe_writer.hpp"
#include "core/wav/pipe_fill.hpp"
#include "ffmpeg/align_track.hpp"
#include "ffmpeg/ffmpeg_run.hpp"

namespace dubdesk {
namespace {

AppError error_stem_write(const std::error_code& ec) {
  return error_new(ErrorCode::FileWriteFailed).with_string("file", ".separate").with_detail(ec);
}

AppError error_tools_failed() {
  return error_new(ErrorCode::SeparateFailed).with_detail("ffmpeg failed");
}

// Fills `into` (frames of two floats) from the decoder; the frames read whole. A value
// cut short at the end of the stream is left zero.
Result<std::size_t> read_frames(ByteReader& decoder, std::span<float> into) {
  auto bytes = std::as_writable_bytes(into);
  auto got = fill_from_pipe(decoder, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
  if (!got) return Unexpected(std::move(got).error());
  const std::size_t whole = *got / sizeof(float) * sizeof(float);
  std::memset(bytes.data() + whole, 0, bytes.size() - whole);
  return *got / (2 * sizeof(float));
}

std::int64_t length_at_48k(std::uint64_t frames, std::uint32_t rate) {
  const double length = std::round(static_cast<double>(frames) * 48000.0 / static_cast<double>(rate));
  if (std::isnan(length)) return 0;
  if (length >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(length);
}

Status write_floats(PipeWriter& writer, const std::vector<float>& values) {
  const auto bytes = std::as_bytes(std::span(values));
  auto written = writer.write_all({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (!written) return Unexpected(error_stem_write(written.error()));
  return {};
}

}  // namespace

Result<std::int64_t> separate_stems(const StemsRun& run) {
  // Declared first, so that on a way out every tool still running is killed last, after
  // its pipes have closed.
  std::vector<Child> tools;
  const std::string rate = std::to_string(run.rate);
  auto decoder = FfmpegRun(run.tool, {"-loglevel", "error", "-i", run.source.string(), "-map",
                                      "0:a:" + std::to_string(run.stream), "-af",
                                      align_track_filter(run.probe, run.stream).text() +
                                          ",aresample=" + rate + ",aformat=channel_layouts=stereo",
                                      "-f", "f32le", "pipe:1"})
                     .spawn(ChildStream::Null, ChildStream::Pipe);
  if (!decoder) return Unexpected(std::move(decoder).error());
  tools.push_back(std::move(*decoder));
  if (!tools.back().output) return Unexpected(error_internal("ffmpeg has no stdout"));
  UniqueFd decoded = std::move(tools.back().output);
  auto input = std::make_unique<PipeReader>(decoded.get());

  std::vector<PipeWriter> encoders;
  for (std::string_view name : kStemFiles) {
    auto encoder = FfmpegRun(run.tool, {"-loglevel", "error", "-y", "-f", "f32le", "-ar", rate, "-ac",
                                        "2", "-i", "pipe:0", "-af", "aresample=48000", "-c:a", "flac",
                                        "-sample_fmt", "s32", "-bits_per_raw_sample", "24",
                                        (run.work / name).string()})
                       .spawn(ChildStream::Pipe, ChildStream::Null);
    if (!encoder) return Unexpected(std::move(encoder).error());
    tools.push_back(std::move(*encoder));
    if (!tools.back().input) return Unexpected(error_internal("ffmpeg has no stdin"));
    encoders.push_back(pipe_writer(std::move(tools.back().input)));
  }

  const std::size_t n = run.separator.chunk_len();
  if (n < 2) {
    return Unexpected(error_new(ErrorCode::SeparateFailed).with_detail("the model's chunks are shorter than 2 frames"));
  }
  const std::size_t ov = std::clamp<std::size_t>(run.separator.overlap(), 1, n / 2);
  const std::size_t s = n - ov;
  std::vector<float> weights(n);
  for (std::size_t i = 0; i < n; ++i) weights[i] = static_cast<float>(std::min(i + 1, n - i));

  std::vector<float> window(2 * n, 0.0f), model_input(2 * n, 0.0f);
  std::vector<float> voice_sum(2 * n, 0.0f), music_sum(2 * n, 0.0f), weight_sum(n, 0.0f);
  std::vector<float> voice_out, music_out, effects_out;
  voice_out.reserve(2 * s);
  music_out.reserve(2 * s);
  effects_out.reserve(2 * s);

  auto first = read_frames(*input, window);
  if (!first) return Unexpected(std::move(first).error());
  std::uint64_t available = *first;
  bool ended = available < n;
  std::uint64_t emitted = 0;
  while (emitted < available) {
    if (run.ticket.stale()) return Unexpected(error_cancelled());
    for (std::size_t i = 0; i < n; ++i) {
      model_input[i] = window[2 * i];
      model_input[n + i] = window[2 * i + 1];
    }
    auto stems = run.separator.run(model_input);
    if (!stems) return Unexpected(std::move(stems).error());
    if (stems->voice.size() != 2 * n || stems->music.size() != 2 * n) {
      return Unexpected(error_new(ErrorCode::SeparateFailed)
                            .with_detail("the model gave a segment of another length"));
    }
    for (std::size_t i = 0; i < n; ++i) {
      const float w = weights[i];
      weight_sum[i] += w;
      for (std::size_t c = 0; c < 2; ++c) {
        voice_sum[2 * i + c] += w * stems->voice[c * n + i];
        music_sum[2 * i + c] += w * stems->music[c * n + i];
      }
    }
    const std::size_t e = static_cast<std::size_t>(std::min<std::uint64_t>(available - emitted, s));
    voice_out.resize(2 * e);
    music_out.resize(2 * e);
    effects_out.resize(2 * e);
    for (std::size_t i = 0; i < e; ++i) {
      for (std::size_t c = 0; c < 2; ++c) {
        const std::size_t k = 2 * i + c;
        voice_out[k] = voice_sum[k] / weight_sum[i];
        music_out[k] = music_sum[k] / weight_sum[i];
        effects_out[k] = (window[k] - voice_out[k]) - music_out[k];
      }
    }
    const std::vector<float>* outs[] = {&voice_out, &music_out, &effects_out};
    for (std::size_t stem = 0; stem < 3; ++stem) {
      if (auto written = write_floats(encoders[stem], *outs[stem]); !written) {
        return Unexpected(written.error());
      }
    }
    emitted += e;
    if (run.progress) {
      run.progress(std::min(1.0, (static_cast<double>(emitted) / run.rate) / run.duration));
    }
    for (auto* buffer : {&window, &voice_sum, &music_sum}) {
      std::copy(buffer->begin() + 2 * s, buffer->end(), buffer->begin());
      std::fill(buffer->end() - 2 * s, buffer->end(), 0.0f);
    }
    std::copy(weight_sum.begin() + s, weight_sum.end(), weight_sum.begin());
    std::fill(weight_sum.end() - s, weight_sum.end(), 0.0f);
    if (!ended) {
      auto more = read_frames(*input, std::span(window).subspan(2 * ov));
      if (!more) return Unexpected(std::move(more).error());
      available += *more;
      ended = *more < s;
    }
  }

  for (PipeWriter& encoder : encoders) {
    if (auto flushed = encoder.flush(); !flushed) return Unexpected(error_stem_write(flushed.error()));
    encoder.close();
  }
  // Nothing more is read: a decoder still writing fails rather than blocks.
  input.reset();
  decoded.reset();
  bool failed = false;
  for (Child& tool : tools) {
    const auto code = tool.wait();
    failed = failed || !code || *code != 0;
  }
  if (emitted == 0 || failed) return Unexpected(error_tools_failed());
  return length_at_48k(emitted, run.rate);
}

}  // namespace dubdesk
