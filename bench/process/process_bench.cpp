// One cue render of a generated take with the default recipe, timed (the best of three).
// Usage: process_bench TOOL WORK_FOLDER; prints the seconds of one render.
#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "ffmpeg/ffmpeg_run.hpp"
#include "library/studio.hpp"
#include "process/cue_render.hpp"
#include "process/process_context.hpp"

int main(int argc, char** argv) {
  using namespace dubdesk;
  if (argc != 3) {
    std::cerr << "usage: process_bench TOOL WORK_FOLDER\n";
    return 2;
  }
  const std::filesystem::path tool = argv[1];
  const std::filesystem::path work = argv[2];
  const auto project = work / "project";
  std::filesystem::create_directories(project / "processed");
  const auto take = project / "take.wav";
  // 20 s of a pulsing voice-like tone with noise under it.
  const auto made =
      FfmpegRun(tool, {"-y", "-f", "lavfi", "-i",
                       "aevalsrc=exprs='0.3*sin(2*PI*180*t)*lt(mod(t,2),1.4)+0.001*(2*random(0)-1)':"
                       "s=48000:d=20",
                       "-c:a", "pcm_s24le", take.string()})
          .run();
  if (!made) {
    std::cerr << error_text(made.error()) << "\n";
    return 1;
  }
  const Studio studio(work / "settings.json", work, tool, work);
  std::vector<std::string> log;
  const Recipe recipe = migrate_recipe(nullptr);
  auto context = open_process_context(studio, project, recipe, std::nullopt, log);
  if (!context) {
    std::cerr << error_text(context.error()) << "\n";
    return 1;
  }
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    // The tool the script hands in logs the runs of the last render, which the script then
    // makes again by hand.
    if (i == 2) setenv("DUBDESK_BENCH_LOG", (work / "runs").c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    const auto cue = render_cue(**context, take, project / "cue.wav", 1, {}, {});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!cue) {
      std::cerr << error_text(cue.error()) << "\n";
      return 1;
    }
    best = std::min(best, took.count());
  }
  std::printf("%.3f\n", best);
  return 0;
}
