// The premaster export of a generated project (MINUTES of film with a stereo sound, four
// roles of 3 s cues, one every 7.5 s, over the film's own bed at -3 dB) against the tool
// writing the same six stems, one run per stem: the stem's cue files placed by adelay and
// summed by amix, or the bed at its gain, padded and cut to the programme's length into a
// 32-bit float WAV. Prints our seconds, then the tool's.
// Usage: premaster_bench TOOL WORK_FOLDER MINUTES
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "auto/catalogue.hpp"
#include "core/host/emitter.hpp"
#include "core/job/job_ticket.hpp"
#include "export/premaster/premaster_export.hpp"
#include "ffmpeg/ffmpeg_run.hpp"

namespace fs = std::filesystem;
using namespace dubdesk;

namespace {

// Cues are dealt out by i % kRoles, so with one cue every 7.5 s each role speaks every 30 s.
constexpr int kRoles = 4;
// Longer than the 3 s cue, so no two cues overlap. One step is 7.5 * 48000 = 360000 samples.
constexpr double kEvery = 7.5;
constexpr std::int64_t kCue = 3 * 48000;

// Drops each event, so delivering progress adds next to nothing to the timed export.
class QuietEmitter : public Emitter {
 public:
  void emit_all(std::string_view, const Json&) override {}
  void emit_to(std::string_view, std::string_view, const Json&) override {}
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Makes the parent folders first, so takes/ needs no step of its own.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Prints the tool's error here, so callers only have to turn false into an exit code.
bool run(const fs::path& tool, Args args) {
  auto ran = FfmpegRun(tool, std::move(args)).run();
  if (!ran) std::fprintf(stderr, "%s\n", error_text(ran.error()).c_str());
  return ran.has_value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: premaster_bench TOOL WORK_FOLDER MINUTES\n");
    return 2;
  }
  const fs::path tool = argv[1];
  const fs::path work = argv[2];
  // stoi reads whole minutes only: "1.5" gives 60 seconds.
  const int seconds = std::stoi(argv[3]) * 60;
  const fs::path folder = work / "library/film";
  const std::string d = std::to_string(seconds);
  fs::create_directories(folder / "processed");
  // The tiny grey picture at one frame a second keeps the setup short. The two expressions split
  // by | make the sound stereo, 220 Hz left and 330 Hz right. The second run makes the one mono
  // cue that the others are copied from.
  if (!run(tool, {"-y", "-v", "error", "-f", "lavfi", "-i", "color=c=gray:s=64x36:r=1:d=" + d, "-f", "lavfi", "-i",
                  "aevalsrc=0.3*sin(2*PI*220*t)|0.3*sin(2*PI*330*t):s=48000:d=" + d, "-c:v", "libx264", "-c:a",
                  "aac", "-b:a", "192k", (folder / "picture.mp4").string()}) ||
      !run(tool, {"-y", "-v", "error", "-f", "lavfi", "-i", "sine=f=440:r=48000:d=3", "-c:a", "pcm_s24le",
                  (folder / "processed/L0.wav").string()})) {
    return 1;
  }
  std::string roles, lines, stars, cues;
  for (int r = 0; r < kRoles; ++r) {
    roles += std::string(r ? "," : "") + R"({"id":"r)" + std::to_string(r) + R"(","name":"Role )" + std::to_string(r) + "\"}";
  }
  // For each role, the cue files and their start samples, kept for the tool's side so that both
  // sides place the same audio at the same samples.
  std::vector<std::vector<std::pair<std::string, std::int64_t>>> placed(kRoles);
  // Rounded down so the last cue ends inside the film: for 60 s, 57 / 7.5 = 7.6 gives 7 cues, the
  // last from 45 s to 48 s.
  const int count = static_cast<int>((seconds - 3) / kEvery);
  for (int i = 0; i < count; ++i) {
    const std::string line = "L" + std::to_string(i);
    const std::string role = "r" + std::to_string(i % kRoles);
    const auto start = static_cast<std::int64_t>(i * kEvery * 48000);
    // copy_file throws when its target exists, so a work folder that already holds these cues
    // stops the bench.
    if (i > 0) fs::copy_file(folder / "processed/L0.wav", folder / "processed" / (line + ".wav"));
    // The take is an empty file; the sound is in the cue under processed/.
    write(folder / "takes" / (line + "-t1.wav"), "");
    lines += std::string(i ? "," : "") + R"({"id":")" + line + R"(","roleId":")" + role + "\"}";
    stars += std::string(i ? "," : "") + "\"" + line + R"(":{"star":")" + line + "-t1.wav\"}";
    cues += std::string(i ? "," : "") + R"({"line":")" + line + R"(","take":")" + line + R"(-t1.wav","file":")" +
            line + R"(.wav","startSample":)" + std::to_string(start) + R"(,"rate":48000,"roleId":")" + role +
            R"(","lufs":-20,"voice":[12,24]})";
    placed[static_cast<std::size_t>(i % kRoles)].emplace_back(line + ".wav", start);
  }
  write(folder / "project.json", R"({"id":"film","title":"Film","kind":"video"})");
  write(folder / "script.json", R"({"fps":24,"roles":[)" + roles + R"(],"lines":[)" + lines + "]}");
  write(folder / "session.json", R"({"lines":{)" + stars + "}}");
  write(folder / "film.json", R"({"frames":)" + std::to_string(seconds * 24) + R"(,"fps":24})");
  write(folder / "processed/cues.json", R"({"created":"2026-01-01","cues":[)" + cues + "]}");
  // Ducking is off and the other gains are 0 dB, so the tool can match the bed with one constant
  // volume filter.
  write(folder / "mix.json",
        R"({"v":1,"layout":"stereo","bed":{"kind":"original","db":-3.0,"mute":false,)"
        R"("duck":{"on":false,"depth":12.0,"attack":200.0,"hold":150.0,"release":500.0,"band":"full"}},)"
        R"("roles":{},"dialogue":{"db":0.0},"master":{"db":0.0},"clips":{}})");

  Studio studio(work / "settings.json", work, Result<fs::path>(tool), work / "library");
  QuietEmitter emitter;
  const JobCounter jobs;
  auto start = std::chrono::steady_clock::now();
  const auto exported = premaster_export(studio, builtin_catalogue(), emitter, jobs.join(), "film", work / "ours");
  if (!exported) {
    std::fprintf(stderr, "%s\n", error_text(exported.error()).c_str());
    return 1;
  }
  // Read before the stems are removed, so the deletion is not timed.
  const double ours = seconds_since(start);
  // The length comes from the export's own answer, so the tool's stems are cut to it: 60 s gives
  // 2880000 samples.
  const std::string samples = std::to_string(static_cast<std::int64_t>((*exported)["seconds"].get<double>() * 48000));
  fs::remove_all(work / "ours");

  // The tool's stems: the bed, then the dialogue and each role from their cue files.
  const fs::path theirs = work / "theirs";
  fs::create_directories(theirs);
  // apad lengthens a short stem and atrim cuts a long one, so both are needed for an exact length.
  const std::string shape = "aresample=48000,aformat=sample_fmts=flt:channel_layouts=stereo,apad=whole_len=" +
                            samples + ",atrim=end_sample=" + samples;
  std::vector<Args> stems;
  stems.push_back({"-y", "-v", "error", "-i", (folder / "picture.mp4").string(), "-af", "volume=-3dB," + shape,
                   "-c:a", "pcm_f32le", (theirs / "bed.wav").string()});
  // Only builds the arguments; nothing runs yet. Each clip is its own input, delayed in samples
  // (the S suffix) on all channels, then sent to both sides at 0.7071, an equal-power centre.
  // normalize=0 makes amix sum its inputs instead of scaling them down.
  const auto voice_stem = [&](const std::vector<std::pair<std::string, std::int64_t>>& clips, const std::string& name) {
    Args args = {"-y", "-v", "error"};
    std::string graph;
    for (std::size_t i = 0; i < clips.size(); ++i) {
      args.insert(args.end(), {"-i", (folder / "processed" / clips[i].first).string()});
      graph += "[" + std::to_string(i) + ":a]adelay=delays=" + std::to_string(clips[i].second) +
               "S:all=1,pan=stereo|c0=0.7071*c0|c1=0.7071*c0[c" + std::to_string(i) + "];";
    }
    for (std::size_t i = 0; i < clips.size(); ++i) graph += "[c" + std::to_string(i) + "]";
    graph += "amix=inputs=" + std::to_string(clips.size()) + ":normalize=0," + shape + "[out]";
    args.insert(args.end(), {"-filter_complex", graph, "-map", "[out]", "-c:a", "pcm_f32le", (theirs / name).string()});
    return args;
  };
  std::vector<std::pair<std::string, std::int64_t>> all;
  // Grouped by role, not by time, which does not matter because each clip carries its own delay.
  for (const auto& role : placed) all.insert(all.end(), role.begin(), role.end());
  stems.push_back(voice_stem(all, "dialogue.wav"));
  for (int r = 0; r < kRoles; ++r) stems.push_back(voice_stem(placed[static_cast<std::size_t>(r)], "r" + std::to_string(r) + ".wav"));
  // Started once all arguments are built, so only the six runs, one after another, are timed.
  start = std::chrono::steady_clock::now();
  for (const Args& args : stems) {
    if (!run(tool, args)) return 1;
  }
  const double bare = seconds_since(start);
  std::printf("%.6f %.6f\n", ours, bare);
  return 0;
}
