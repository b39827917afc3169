/*
 * Turns a plan into one ffmpeg command line and runs it. source_args writes the part shared by
 * both sinks, the inputs and the filters, and the two public argument builders append the output
 * options behind it, since ffmpeg applies options to the file named after them. The render
 * functions pass those arguments through planned_run, which makes the run with the caller's runner
 * and sets the working folder.
 */
#include "render/render_plan.hpp"

#include <type_traits>

#include "ffmpeg/filter_number.hpp"
#include "ffmpeg/peak_limiter.hpp"
#include "ffmpeg/tool_errors.hpp"

namespace dubdesk {

namespace {

FilterChain stage_chain(const RenderStage& stage) {
  return std::visit(
      [](const auto& s) -> FilterChain {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, GainStage>) {
          return Filter("volume").arg(filter_number(s.db, 2) + "dB");
        } else if constexpr (std::is_same_v<S, LimiterStage>) {
          return peak_limiter(s.limit);
        } else {
          // Takes whatever is neither gain nor limiter, so a new kind of stage without a `chain`
          // member fails to compile here until it gets its own branch.
          return s.chain;
        }
      },
      stage);
}

// "-y", every source's options and file, then its filters: a chain when there is one source,
// else a graph that prepares each source and joins them.
Args source_args(const RenderPlan& plan) {
  Args args = {"-y"};
  for (const auto& source : plan.sources) {
    args.insert(args.end(), source.options.begin(), source.options.end());
    args.insert(args.end(), {"-i", source.file.string()});
  }
  FilterChain stages;
  for (const auto& stage : plan.stages) stages.then(stage_chain(stage));
  if (plan.sources.size() == 1) {
    // The source's own filters come before the stages; when both are empty, "-af" is left out
    // rather than given an empty text.
    const FilterChain chain = FilterChain(plan.sources.front().prepare).then(stages);
    if (!chain.empty()) args.insert(args.end(), {"-af", chain.text()});
    return args;
  }
  FilterGraph graph;
  // Pad names in source order, the order in which concat plays them. With two sources of which the
  // second alone has filters, the list is "0:a", "s1".
  std::vector<std::string> joined;
  for (std::size_t i = 0; i < plan.sources.size(); ++i) {
    const std::string pad = std::to_string(i) + ":a";
    if (plan.sources[i].prepare.empty()) {
      joined.push_back(pad);
    } else {
      joined.push_back("s" + std::to_string(i));
      graph.chain({pad}, plan.sources[i].prepare, {joined.back()});
    }
  }
  const Filter concat = Filter("concat")
                            .set("n", std::to_string(plan.sources.size()))
                            .set("v", "0")
                            .set("a", "1");
  // No output pad is named, so no "-map" is needed: ffmpeg sends an unlabelled output to the
  // output file.
  graph.chain(joined, FilterChain(concat).then(stages));
  args.insert(args.end(), {"-filter_complex", graph.text()});
  return args;
}

FfmpegRun planned_run(const RenderPlan& plan, Args args, const RenderRunner& runner) {
  FfmpegRun run = runner(std::move(args));
  if (plan.folder) run.in_folder(*plan.folder);
  return run;
}

}  // namespace

Args render_file_args(const RenderPlan& plan, const FileSink& sink) {
  Args args = source_args(plan);
  if (sink.rate) args.insert(args.end(), {"-ar", std::to_string(*sink.rate)});
  if (sink.channels) args.insert(args.end(), {"-ac", std::to_string(*sink.channels)});
  args.insert(args.end(), {"-c:a", sink.format == SampleFormat::Pcm24 ? "pcm_s24le" : "pcm_f32le",
                           sink.file.string()});
  return args;
}

Args render_samples_args(const RenderPlan& plan, std::uint32_t rate, unsigned channels) {
  Args args = source_args(plan);
  // Raw f32le has no header, so the reader knows the rate and channel count only because they are
  // forced here.
  args.insert(args.end(), {"-ac", std::to_string(channels), "-ar", std::to_string(rate), "-f",
                           "f32le", "pipe:1"});
  return args;
}

Status render_to_file(const RenderPlan& plan, const FileSink& sink, const RenderRunner& runner) {
  const auto done = planned_run(plan, render_file_args(plan, sink), runner).run();
  if (!done) return Unexpected(done.error());
  return {};
}

Result<std::vector<float>> render_to_samples(const RenderPlan& plan, std::uint32_t rate,
                                             unsigned channels, const RenderRunner& runner) {
  std::vector<float> samples;
  const auto exit =
      planned_run(plan, render_samples_args(plan, rate, channels), runner)
          .to_floats([&samples](std::span<const float> piece) {
            samples.insert(samples.end(), piece.begin(), piece.end());
          });
  if (!exit) return Unexpected(exit.error());
  // Output read to its end does not mean success: a nonzero exit code discards the samples
  // gathered so far.
  if (exit->code != 0) return Unexpected(error_ffmpeg_failed(exit->detail));
  return samples;
}

}  // namespace dubdesk
