// The film mix's cost per second of output: 64 takes (10 s mono each, with fades and pans)
// and a stereo bed over a minute of film, an edit every second that renders the 400 ms
// already written again, routed to a stereo device in 10 ms blocks as the output thread
// does; against the same loop writing silence (no plan). Prints both as fractions of real
// time, the mix's own cost last, as a ratio to the 2 % goal.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/film_mix.hpp"

namespace {

using dubdesk::MixPlan;
using dubdesk::MixSound;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kBlock = 480;
constexpr std::uint64_t kBuffer = 19200;

MixPlan make_plan(double seconds) {
  MixPlan plan;
  const auto frames = static_cast<std::int64_t>(seconds * kRate);
  std::vector<float> bed(2 * static_cast<std::size_t>(frames));
  for (std::size_t i = 0; i < bed.size(); ++i) bed[i] = 0.1f * std::sin(0.001f * static_cast<float>(i));
  plan.sounds.push_back({"bed", std::make_shared<const std::vector<float>>(std::move(bed)), 2, 0,
                         1.0, 0, 0, 0, true});
  for (int c = 0; c < 64; ++c) {
    std::vector<float> take(10 * kRate);
    for (std::size_t i = 0; i < take.size(); ++i) take[i] = 0.2f * std::sin(0.01f * static_cast<float>(i + c));
    const std::int64_t at = (frames - 10 * kRate) * c / 64;
    plan.sounds.push_back({"take" + std::to_string(c),
                           std::make_shared<const std::vector<float>>(std::move(take)), 1, at,
                           0.7, 480, 2400, (c % 5 - 2) / 2.0, false});
  }
  return plan;
}

// Renders `seconds` of output as the output thread does; with `edits`, every second the
// last 400 ms written are rendered again.
double run(const MixPlan* plan, double seconds, bool edits) {
  std::vector<float> stereo(2 * kBlock);
  std::vector<float> device(2 * kBlock);
  const auto total = static_cast<std::uint64_t>(seconds * kRate);
  volatile float sink = 0;
  const auto start = std::chrono::steady_clock::now();
  auto render = [&](std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t at = from; at < to; at += kBlock) {
      std::fill(stereo.begin(), stereo.end(), 0.0f);
      if (plan != nullptr) dubdesk::mix_into(*plan, at, stereo);
      dubdesk::route_pair(stereo, 0, 2, device);
      sink = sink + device[0];
    }
  };
  for (std::uint64_t at = 0; at < total; at += kBlock) {
    render(at, at + kBlock);
    if (edits && at % kRate == 0 && at >= kBuffer) render(at - kBuffer, at);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  const MixPlan plan = make_plan(seconds);
  const double silence = run(nullptr, seconds, true);
  const double mix = run(&plan, seconds, true);
  std::printf("silence: %.4f %% of real time\n", 100 * silence / seconds);
  std::printf("mix of 64 takes, a bed and an edit a second: %.4f %% of real time\n",
              100 * mix / seconds);
  std::printf("mix above silence / 2 %% goal: %.3f (goal at most 1)\n", (mix - silence) / seconds / 0.02);
  return 0;
}
