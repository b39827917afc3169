// The whole processing job on a generated 40-line project with the default recipe, run
// through a wrapper of the tool that logs every run; then the same runs made again one
// after another by hand. Prints the job's wall time, the replayed runs' total, the cores
// the job's tool runs used on average (their CPU time over the job's wall time), and the
// processors left idle by the machine's other work just before the job.
// Usage: process_job_bench TOOL WORK_FOLDER
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/free_capacity.hpp"
#include "core/host/emitter.hpp"
#include "core/job/job_ticket.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "library/studio.hpp"
#include "process/process_job.hpp"

namespace {

class QuietEmitter : public dubdesk::Emitter {
 public:
  void emit_all(std::string_view, const dubdesk::Json&) override {}
  void emit_to(std::string_view, std::string_view, const dubdesk::Json&) override {}
};

double child_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace dubdesk;
  if (argc != 3) {
    std::cerr << "usage: process_job_bench TOOL WORK_FOLDER\n";
    return 2;
  }
  const std::filesystem::path tool = argv[1];
  const std::filesystem::path work = argv[2];
  const auto project = work / "library" / "film-1";
  std::filesystem::create_directories(project / "takes");
  std::ofstream(project / "project.json")
      << R"({"id":"film-1","title":"P","short":null,"kind":"video","created":"x","source":null,"origin":null})";
  Json lines = Json::array();
  Json stars = Json::object();
  constexpr int kLines = 40;
  for (int i = 1; i <= kLines; ++i) {
    const std::string id = "L" + std::to_string(i);
    lines.push_back(Json{{"id", id}, {"window", Json::array({i * 100, i * 100 + 96})}});
    stars[id] = Json{{"star", id + "-t1.wav"}};
    // 3 s of a voice-like tone with noise under it, from 0.5 s to 2.5 s.
    const auto made =
        FfmpegRun(tool, {"-y", "-f", "lavfi", "-i",
                         "aevalsrc=exprs='0.3*sin(2*PI*" + std::to_string(150 + i) +
                             "*t)*between(t,0.5,2.5)+0.001*(2*random(0)-1)':s=48000:d=3",
                         "-c:a", "pcm_s24le", (project / "takes" / (id + "-t1.wav")).string()})
            .run();
    if (!made) {
      std::cerr << error_text(made.error()) << "\n";
      return 1;
    }
  }
  std::ofstream(project / "script.json") << Json{{"lines", lines}}.dump();
  std::ofstream(project / "session.json") << Json{{"lines", stars}, {"takes", Json::object()}}.dump();

  const auto runs = work / "runs.log";
  const auto wrapper = work / "logged-ffmpeg";
  std::ofstream(wrapper) << "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\037' \"$a\"; done; "
                            "printf '\\n'; } >> '"
                         << runs.string() << "'\nexec '" << tool.string() << "' \"$@\"\n";
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);

  Studio studio(work / "settings.json", work, wrapper, work / "library");
  QuietEmitter emitter;
  const JobCounter process_runs;
  ProcessProgress progress(emitter, "film-1", process_runs.join());
  const double idle = idle_processors(std::chrono::seconds(1)).value_or(-1);
  const double cpu_before = child_cpu_seconds();
  const auto started = std::chrono::steady_clock::now();
  const auto answer = process_project(studio, "film-1", Json(), progress);
  const double job = seconds_since(started);
  const double cpu = child_cpu_seconds() - cpu_before;
  if (!answer) {
    std::cerr << error_text(answer.error()) << "\n";
    return 1;
  }

  // The same runs by hand, one after another, each in a folder made again where needed.
  std::ifstream log(runs);
  double replayed = 0;
  int count = 0;
  for (std::string line; std::getline(log, line);) {
    Args args;
    std::stringstream pieces(line);
    for (std::string arg; std::getline(pieces, arg, '\037');) args.push_back(arg);
    if (args.size() >= 2 && args[0] == "-nostdin" && args[1] == "-hide_banner") {
      args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) continue;
    const std::filesystem::path out = args.back();
    if (out.has_parent_path() && out.is_absolute()) {
      std::filesystem::create_directories(out.parent_path());
    }
    const auto start = std::chrono::steady_clock::now();
    (void)FfmpegRun(tool, args).in_folder(work).to_null();
    replayed += seconds_since(start);
    ++count;
  }
  std::printf("%d %.3f %.3f %.3f %.1f\n", count, job, replayed, cpu / job, idle);
  return 0;
}
