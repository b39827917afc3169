#pragma once
// A render described as a plan: its sources, the stages the audio goes through in order, and
// a sink. The tool runs the whole plan in one pass; a sink of samples hands the result to the
// process instead of a file, for the in-process stages (src/dsp) to read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/filter_graph.hpp"

namespace dubdesk {

// One file read by the tool, with the options it reads before it ("-ss", "-t", …) and the
// filters that prepare it alone, before the sources are joined.
struct RenderSource {
  std::filesystem::path file;
  Args options = {};
  FilterChain prepare = {};
};

// A gain in dB, written with two decimals rounded half up.
struct GainStage {
  double db = 0;
};
// The true-peak limiter at `limit`, linear, as number text (ffmpeg/peak_limiter.hpp).
struct LimiterStage {
  std::string limit;
};
// Any other filters of the tool.
struct FilterStage {
  FilterChain chain;
};
using RenderStage = std::variant<GainStage, LimiterStage, FilterStage>;

struct RenderPlan {
  // Two or more are joined end to end, in order.
  std::vector<RenderSource> sources = {};
  std::vector<RenderStage> stages = {};
  // The tool's working folder, where relative names in filters (model files) are found.
  std::optional<std::filesystem::path> folder = {};
};

enum class SampleFormat { Float32, Pcm24 };

// A WAV file; the rate and channel count are the tool's choice (those of the stages' output)
// unless given.
struct FileSink {
  std::filesystem::path file;
  SampleFormat format = SampleFormat::Float32;
  std::optional<std::uint32_t> rate = {};
  std::optional<unsigned> channels = {};
};

// The tool's arguments for the plan into the file ("-y" first).
Args render_file_args(const RenderPlan& plan, const FileSink& sink);
// The tool's arguments for the plan as raw 32-bit float samples of `channels` at `rate` on
// its standard output.
Args render_samples_args(const RenderPlan& plan, std::uint32_t rate, unsigned channels);

// How a plan's run of the tool is made: a caller's runs may carry a cancel ticket.
using RenderRunner = std::function<FfmpegRun(Args)>;

// The tool's failure, as FfmpegRun::run gives it.
Status render_to_file(const RenderPlan& plan, const FileSink& sink, const RenderRunner& runner);
// The samples, interleaved; the tool's failure as FfmpegRun::run gives it.
Result<std::vector<float>> render_to_samples(const RenderPlan& plan, std::uint32_t rate,
                                             unsigned channels, const RenderRunner& runner);

}  // namespace dubdesk
