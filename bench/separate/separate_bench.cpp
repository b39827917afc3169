// The chunked separation of a long generated bed with a band-split model, against a bare
// session (opened with the same options) running the same chunks' model inputs back to
// back. Usage: separate_bench TOOL MODEL SECONDS WORK_FOLDER; prints the chunk count, the
// seconds of the run, of the bare model calls and of the model calls inside the run.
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

// The session's masks, keeping a copy of every input for the bare calls.
class Recorded : public MaskModel {
 public:
  Recorded(std::unique_ptr<MaskModel> model, std::vector<std::vector<float>>& inputs)
      : model_(std::move(model)), inputs_(inputs) {}
  Result<std::vector<float>> masks(std::span<const float> spec, std::size_t frames) override {
    inputs_.emplace_back(spec.begin(), spec.end());
    const auto start = Clock::now();
    auto masks = model_->masks(spec, frames);
    inside += Clock::now() - start;
    return masks;
  }

 private:
  std::unique_ptr<MaskModel> model_;
  std::vector<std::vector<float>>& inputs_;

 public:
  std::chrono::duration<double> inside{0};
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
  std::vector<std::vector<float>> inputs;
  auto recorded = std::make_unique<Recorded>(session_masks(std::move(opened->session)), inputs);
  Recorded& model_calls = *recorded;
  Bandit separator(std::move(recorded), frames);
  Probe probe;
  probe.audio = {ProbeAudio{}};
  JobCounter counter;
  const StemsRun run{.probe = probe,
                     .stream = 0,
                     .rate = 48000,
                     .tool = tool,
                     .source = bed,
                     .work = work,
                     .separator = separator,
                     .ticket = counter.begin(),
                     .progress = {},
                     .duration = seconds};
  const auto start = Clock::now();
  const auto length = separate_stems(run);
  const std::chrono::duration<double> ours = Clock::now() - start;
  if (!length) return fail(length.error());

  // The bare calls go through the same masks of a session as the run's calls (the same
  // opening, options and copy of the output), on the inputs those calls were given.
  auto bare = open_model_session(model, 3);
  if (!bare) return fail(bare.error());
  const auto bare_masks = session_masks(std::move(bare->session));
  std::chrono::duration<double> calls{0};
  for (const auto& input : inputs) {
    const auto call = Clock::now();
    const auto masks = bare_masks->masks(input, frames);
    calls += Clock::now() - call;
    if (!masks) return fail(masks.error());
  }
  std::printf("%zu %.3f %.3f %.3f\n", inputs.size(), ours.count(), calls.count(), model_calls.inside.count());
  return 0;
}
