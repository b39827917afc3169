#include "separate/separate_stems.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/process/child_process.hpp"
#include "core/process/pipe_reader.hpp"
#include "core/process/pipe_writer.hpp"
#include "core/wav/pipe_fill.hpp"
#include "ffmpeg/align_track.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "separate/step_queue.hpp"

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

// A chunk's worth of a stem is megabytes; through the default 64 KiB pipe every chunk is
// dozens of hand-overs between this process and the tool, each waiting for a processor the
// model's threads are using. A pipe of a mebibyte takes it in a few. When the system
// refuses the size the pipe keeps its own, which only costs time.
void widen_pipe(int fd) { (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20); }

// How many chunks are on their way through the stages at once: one in each, one waiting.
constexpr std::size_t kStepsInFlight = 4;

// One chunk on its way: the separator's work, the input frames it emits (interleaved) and
// how many, or the failure that ends the run at this step.
struct Step {
  ChunkWork work;
  std::vector<float> mix;
  std::size_t emit = 0;
  std::optional<AppError> fault;
};

// The reader's and the model's threads. Joined on the way out; on a failure every queue
// stops and the decoder is killed first, so a reader waiting on it ends.
class Stages {
 public:
  Stages(StepQueue<Step>& free_steps, StepQueue<Step>& prepared, StepQueue<Step>& inferred, Child& decoder)
      : queues_{&free_steps, &prepared, &inferred}, decoder_(decoder) {}
  Stages(const Stages&) = delete;
  Stages& operator=(const Stages&) = delete;
  ~Stages() {
    if (threads_.empty()) return;
    for (auto* queue : queues_) queue->stop();
    decoder_.kill();
    join();
  }

  template <class Read, class Infer>
  void start(Read read, Infer infer) {
    threads_.emplace_back(std::move(read));
    threads_.emplace_back(std::move(infer));
  }
  void join() { threads_.clear(); }

 private:
  StepQueue<Step>* queues_[3];
  Child& decoder_;
  std::vector<std::jthread> threads_;
};

// The reader's stage: each chunk's window of n frames, sliding by s, deinterleaved and
// prepared; the frames past the end of the stream are zero. A failure is the last step.
void read_steps(ByteReader& decoder, Separator& separator, std::size_t n, std::size_t s,
                StepQueue<Step>& free_steps, StepQueue<Step>& prepared) {
  const auto fail = [&](AppError error) {
    if (auto step = free_steps.pop()) {
      step->fault = std::move(error);
      prepared.push(std::move(*step));
    }
  };
  const std::size_t ov = n - s;
  std::vector<float> window(2 * n, 0.0f);
  auto first = read_frames(decoder, window);
  if (!first) {
    fail(std::move(first).error());
    prepared.close();
    return;
  }
  std::uint64_t available = *first;
  bool ended = available < n;
  std::uint64_t emitted = 0;
  while (emitted < available) {
    auto step = free_steps.pop();
    if (!step) break;
    std::vector<float>& chunk = step->work.chunk;
    chunk.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      chunk[i] = window[2 * i];
      chunk[n + i] = window[2 * i + 1];
    }
    step->emit = static_cast<std::size_t>(std::min<std::uint64_t>(available - emitted, s));
    step->mix.assign(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(2 * step->emit));
    if (auto prepared_step = separator.prepare(step->work); !prepared_step) {
      step->fault = std::move(prepared_step).error();
    }
    const bool failed = step->fault.has_value();
    const std::size_t e = step->emit;
    prepared.push(std::move(*step));
    if (failed) break;
    emitted += e;
    std::copy(window.begin() + static_cast<std::ptrdiff_t>(2 * s), window.end(), window.begin());
    std::fill(window.end() - static_cast<std::ptrdiff_t>(2 * s), window.end(), 0.0f);
    if (!ended) {
      auto more = read_frames(decoder, std::span(window).subspan(2 * ov));
      if (!more) {
        fail(std::move(more).error());
        break;
      }
      available += *more;
      ended = *more < s;
    }
  }
  prepared.close();
}

// The model's stage; the ticket is looked at before every chunk.
void infer_steps(const StemsRun& run, StepQueue<Step>& prepared, StepQueue<Step>& inferred) {
  while (auto step = prepared.pop()) {
    if (!step->fault && run.ticket.stale()) step->fault = error_cancelled();
    if (!step->fault) {
      if (auto done = run.separator.infer(step->work); !done) step->fault = std::move(done).error();
    }
    const bool failed = step->fault.has_value();
    inferred.push(std::move(*step));
    if (failed) break;
  }
  inferred.close();
}

}  // namespace

Result<std::int64_t> separate_stems(const StemsRun& run) {
  // Declared first, so that on a way out every tool still running is killed last, after
  // its pipes have closed.
  std::vector<Child> tools;
  const std::string rate = std::to_string(run.rate);
  // The decoded floats come in the blocks of the tool's output buffer, not a write per packet.
  auto decoder = FfmpegRun(run.tool, {"-loglevel", "error", "-i", run.source.string(), "-map",
                                      "0:a:" + std::to_string(run.stream), "-af",
                                      align_track_filter(run.probe, run.stream).text() +
                                          ",aresample=" + rate + ",aformat=channel_layouts=stereo",
                                      "-flush_packets", "0", "-f", "f32le", "pipe:1"})
                     .spawn(ChildStream::Null, ChildStream::Pipe);
  if (!decoder) return Unexpected(std::move(decoder).error());
  tools.push_back(std::move(*decoder));
  if (!tools.back().output) return Unexpected(error_internal("ffmpeg has no stdout"));
  UniqueFd decoded = std::move(tools.back().output);
  widen_pipe(decoded.get());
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
    widen_pipe(tools.back().input.get());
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

  // Three threads, each a stage on successive chunks: the reader's decodes ahead and
  // prepares, the model's infers, this one finishes, blends and feeds the encoders.
  StepQueue<Step> free_steps, prepared, inferred;
  for (std::size_t i = 0; i < kStepsInFlight; ++i) free_steps.push(Step{});
  Stages stages(free_steps, prepared, inferred, tools.front());
  stages.start([&] { read_steps(*input, run.separator, n, s, free_steps, prepared); },
               [&] { infer_steps(run, prepared, inferred); });

  std::vector<float> voice_sum(2 * n, 0.0f), music_sum(2 * n, 0.0f), weight_sum(n, 0.0f);
  std::vector<float> voice_out, music_out, effects_out;
  voice_out.reserve(2 * s);
  music_out.reserve(2 * s);
  effects_out.reserve(2 * s);
  std::uint64_t emitted = 0;
  while (auto step = inferred.pop()) {
    if (step->fault) return Unexpected(std::move(*step->fault));
    if (auto finished = run.separator.finish(step->work); !finished) return Unexpected(std::move(finished).error());
    const SeparatedChunk& stems = step->work.stems;
    if (stems.voice.size() != 2 * n || stems.music.size() != 2 * n) {
      return Unexpected(error_new(ErrorCode::SeparateFailed)
                            .with_detail("the model gave a segment of another length"));
    }
    for (std::size_t i = 0; i < n; ++i) {
      const float w = weights[i];
      weight_sum[i] += w;
      for (std::size_t c = 0; c < 2; ++c) {
        voice_sum[2 * i + c] += w * stems.voice[c * n + i];
        music_sum[2 * i + c] += w * stems.music[c * n + i];
      }
    }
    const std::size_t e = step->emit;
    const std::vector<float>& window = step->mix;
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
    for (auto* buffer : {&voice_sum, &music_sum}) {
      std::copy(buffer->begin() + 2 * s, buffer->end(), buffer->begin());
      std::fill(buffer->end() - 2 * s, buffer->end(), 0.0f);
    }
    std::copy(weight_sum.begin() + s, weight_sum.end(), weight_sum.begin());
    std::fill(weight_sum.end() - s, weight_sum.end(), 0.0f);
    free_steps.push(std::move(*step));
  }
  stages.join();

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
