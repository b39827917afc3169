// The delivery writer (with line files and raw takes) on LINES generated cues and takes of
// 3 s each, against ffmpeg converting the same cue and take files one after another into
// 48 kHz mono 24-bit WAVs. Prints the writer's seconds, then the tool's.
// Usage: delivery_bench TOOL WORK_FOLDER LINES
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "export/delivery/stems_writer.hpp"
#include "ffmpeg/ffmpeg_run.hpp"

namespace fs = std::filesystem;
using namespace dubdesk;

namespace {

// Reads the steady clock, which never steps back, so a change of the system time during a run
// cannot bend either figure.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Has the tool synthesise a 3 s sine at 48 kHz and store it as 24-bit PCM, so no sound has to ship
// with the bench. The -y flag lets a second run overwrite the file; false means that the tool's
// run failed.
bool make_tone(const fs::path& tool, const fs::path& file, int hz) {
  return FfmpegRun(tool, {"-y", "-v", "error", "-f", "lavfi", "-i",
                          "sine=f=" + std::to_string(hz) + ":r=48000:d=3", "-c:a", "pcm_s24le", file.string()})
      .run()
      .has_value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: delivery_bench TOOL WORK_FOLDER LINES\n");
    return 2;
  }
  const fs::path tool = argv[1];
  const fs::path work = argv[2];
  const int lines = std::stoi(argv[3]);
  const fs::path project = work / "project";
  const fs::path processed = project / "processed";
  // The staging folder lies inside the destination, so creating it creates "dest" as well.
  const fs::path staging = work / "dest" / ".export-1";
  fs::create_directories(processed);
  fs::create_directories(project / "takes");
  fs::create_directories(staging);
  // One cue and one take rendered, the rest copies: the bench times delivering, not making.
  if (!make_tone(tool, processed / "c0.wav", 330) || !make_tone(tool, project / "takes" / "t0.wav", 440)) return 1;
  PackageOptions options;
  options.lines = true;
  options.raw = true;
  std::vector<PlanFile> files;
  std::vector<RawTake> raw;
  const ScriptRole role{"R1", "Anna", "Kate"};
  for (int i = 0; i < lines; ++i) {
    const std::string line = "L" + std::to_string(i);
    if (i > 0) {
      // copy_file without options throws when the target exists, so with more than one line
      // WORK_FOLDER must not hold the copies of an earlier run.
      fs::copy_file(processed / "c0.wav", processed / ("c" + std::to_string(i) + ".wav"));
      fs::copy_file(project / "takes" / "t0.wav", project / "takes" / ("t" + std::to_string(i) + ".wav"));
    }
    PlanFile file;
    file.line = line;
    file.role = role;
    file.take = "t" + std::to_string(i) + ".wav";
    file.cue_file = "c" + std::to_string(i) + ".wav";
    file.start = i * 48000;
    file.path = "voices/R1/" + line + ".wav";
    file.lines_path = "lines/" + line + ".wav";
    file.text = "line " + line;
    file.voice = {i * 25, i * 25 + 75};
    files.push_back(file);
    raw.push_back({line, role, file.take, "raw/R1/" + file.take, true, false, 3, file.start, ""});
  }
  const DeliveryProgress progress = [](std::uint64_t, std::uint64_t, std::string_view) {};
  const BwfSettings bwf{staging, 0, "bench", "2025-03-01T09:05:07Z", tool};
  const LineFileSettings line_files{staging, processed, options, tool};
  const Timecode timecode{{25, 1}, 0, false};
  const Json null_doc = nullptr, cues = Json::object(), script = Json::object();
  const RoleMap roles = {{"R1", role}};
  const std::vector<std::string> missing;
  const DeliveryContext context{options, files, raw, progress, staging, work / "dest", bwf, processed,
                                line_files, project, 25.0, timecode, true, "bench", null_doc,
                                "2025-03-01T09:05:07Z", 1, "{role}_{line}", cues, script, roles, missing};
  // The clock starts only now, so rendering the tones, copying them and filling the plan stay out
  // of the writer's time.
  auto start = std::chrono::steady_clock::now();
  if (!write_stems_package(context)) return 1;
  const double ours = seconds_since(start);

  const fs::path by_hand = work / "by-hand";
  fs::create_directories(by_hand);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < lines; ++i) {
    // Two tool runs for each line, one after another, so 100 lines start 200 processes and their
    // start-up counts in the second figure.
    for (const fs::path& input : {processed / files[i].cue_file, project / "takes" / files[i].take}) {
      const auto ran = FfmpegRun(tool, {"-y", "-v", "error", "-i", input.string(), "-ar", "48000", "-ac", "1",
                                        "-c:a", "pcm_s24le",
                                        (by_hand / (input.parent_path().filename().string() + "-" +
                                                    input.filename().string()))
                                            .string()})
                           .run();
      if (!ran) return 1;
    }
  }
  const double bare = seconds_since(start);
  std::printf("%.6f %.6f\n", ours, bare);
  return 0;
}
