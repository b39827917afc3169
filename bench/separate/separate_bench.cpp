// The chunked separation of a long generated bed with a band-split model, against a bare
// session (opened with the same options) running the same chunks' model inputs back to
// back. The inputs are collected first by a run whose masks need no model; the bare calls
// are timed once before the run and once after it, so that a load rising or falling
// meanwhile weighs on both sides alike. Usage: separate_bench TOOL MODEL SECONDS
// WORK_FOLDER; prints the chunk count, the seconds of the run, of the bare calls before
// and after it, and of the model calls inside the run.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "ffmpeg/ffmpeg_run.hpp"
#include "separate/bandit.hpp"
#include "separate/model_session.hpp"
#include "separate/separate_stems.hpp"

namespace {

using namespace dubdesk;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// Keeps every input. Its masks are of no matter: the inputs do not depend on them.
class Recording : public MaskModel {
 public:
  explicit Recording(std::vector<std::vector<float>>& inputs) : inputs_(inputs) {}
  Result<std::vector<float>> masks(std::span<const float> spec, std::size_t frames) override {
    inputs_.emplace_back(spec.begin(), spec.end());
    return std::vector<float>(6 * kBanditBins * frames, 0.5f);
  }

 private:
  std::vector<std::vector<float>>& inputs_;
};

// The session's masks, timed.
class Timed : public MaskModel {
 public:
  explicit Timed(std::unique_ptr<MaskModel> model) : model_(std::move(model)) {}
  Result<std::vector<float>> masks(std::span<const float> spec, std::size_t frames) override {
    const auto start = Clock::now();
    auto masks = model_->masks(spec, frames);
    inside += Clock::now() - start;
    ++calls;
    return masks;
  }

  Seconds inside{0};
  std::size_t calls = 0;

 private:
  std::unique_ptr<MaskModel> model_;
};

int fail(const AppError& error) {
  std::cerr << error_text(error) << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: separate_bench TOOL MODEL SECONDS WORK_FOLDER\n";
    return 2;
  }
  const std::filesystem::path tool = argv[1], model = argv[2], work = argv[4];
  const double seconds = std::stod(argv[3]);
  const auto bed = work / "bed.wav";
  const auto made = FfmpegRun(tool, {"-y", "-f", "lavfi", "-i",
                                     "aevalsrc=0.3*sin(2*PI*(200+50*sin(t))*t)+0.05*(2*random(0)-1)|"
                                     "0.3*sin(2*PI*(900+80*sin(t/3))*t)+0.05*(2*random(1)-1):s=48000:d=" +
                                         std::to_string(seconds),
                                     "-c:a", "pcm_s16le", bed.string()})
                        .run();
  if (!made) return fail(made.error());

  auto opened = open_model_session(model, 3);
  if (!opened) return fail(opened.error());
  const std::size_t frames = static_cast<std::size_t>(opened->size.value_or(kDefaultBanditFrames));
  Probe probe;
  probe.audio = {ProbeAudio{}};
  JobCounter counter;
  const auto separate = [&](Separator& separator) {
    return separate_stems({.probe = probe,
                           .stream = 0,
                           .rate = 48000,
                           .tool = tool,
                           .source = bed,
                           .work = work,
                           .separator = separator,
                           .ticket = counter.begin(),
                           .progress = {},
                           .duration = seconds});
  };

  std::vector<std::vector<float>> inputs;
  Bandit recording(std::make_unique<Recording>(inputs), frames);
  if (auto collected = separate(recording); !collected) return fail(collected.error());

  // The bare calls go through the same masks of a session as the run's calls (the same
  // opening, options and copy of the output).
  auto bare = open_model_session(model, 3);
  if (!bare) return fail(bare.error());
  const auto bare_masks = session_masks(std::move(bare->session));
  const auto bare_calls = [&]() -> Result<Seconds> {
    Seconds calls{0};
    for (const auto& input : inputs) {
      const auto call = Clock::now();
      auto masks = bare_masks->masks(input, frames);
      calls += Clock::now() - call;
      if (!masks) return Unexpected(std::move(masks).error());
    }
    return calls;
  };

  const auto before = bare_calls();
  if (!before) return fail(before.error());
  auto timed = std::make_unique<Timed>(session_masks(std::move(opened->session)));
  Timed& model_calls = *timed;
  Bandit separator(std::move(timed), frames);
  const auto start = Clock::now();
  const auto length = separate(separator);
  const Seconds ours = Clock::now() - start;
  if (!length) return fail(length.error());
  if (model_calls.calls != inputs.size()) {
    std::cerr << "the run made " << model_calls.calls << " model calls, the recording " << inputs.size() << "\n";
    return 1;
  }
  const auto after = bare_calls();
  if (!after) return fail(after.error());
  std::printf("%zu %.3f %.3f %.3f %.3f\n", inputs.size(), ours.count(), before->count(), after->count(),
              model_calls.inside.count());
  return 0;
}
