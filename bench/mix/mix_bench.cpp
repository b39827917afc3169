// render_mix of a generated plan against ffmpeg mixing the same files with its own filters.
// The plan: `clips` processed takes of 2 to 5 s (24-bit mono WAV), each with fades, a gain
// lane and its role's pan, spread over `minutes` of film, over a stereo bed with a ducking
// lane that dips under every clip. ffmpeg gets every clip as an input through adelay,
// volume, afade and pan, the bed through volume, and amix into the null muxer; its volume
// has no lanes, so its bed and clip gains are constant (less work than ours). The bed is
// one raw file that both read. Each side runs twice, interleaved, and its faster run counts.
// Prints both times and, last, ours / ffmpeg (goal at most 0.5).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "audio_file/wav24.hpp"
#include "core/process/pipe_reader.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "mix/mix_render.hpp"

namespace fs = std::filesystem;
using namespace dubdesk;

namespace {

constexpr std::int64_t kRate = 48000;

class NullSink : public ByteSink {
 public:
  tl::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes) override {
    written += bytes.size();
    return {};
  }
  std::size_t written = 0;
};

struct Bench {
  MixManifest plan;
  fs::path folder;
  std::vector<std::string> roles_of_clips;
};

Bench make(const fs::path& folder, int minutes, int clips) {
  Bench bench;
  bench.folder = folder;
  fs::create_directories(folder / "processed");
  MixManifest& plan = bench.plan;
  plan.layout = Layout::Stereo;
  plan.length = minutes * 60 * kRate;
  plan.dialogue = -1.0;
  plan.master = -0.5;
  plan.roles = {{"a", -2.0, false, -0.6}, {"b", 1.0, false, 0.4}, {"c", 0.0, false, 0.0}};
  PlanBed bed;
  bed.db = -3.0;
  for (int i = 0; i < clips; ++i) {
    const std::int64_t len = (2 + i % 4) * kRate;
    const std::int64_t start = (plan.length - 6 * kRate) * i / clips;
    std::vector<float> samples(static_cast<std::size_t>(len));
    for (std::size_t k = 0; k < samples.size(); ++k) {
      samples[k] = 0.3f * std::sin(0.02f * static_cast<float>(k) * (1 + i % 7));
    }
    const std::string file = "clip-" + std::to_string(i) + ".wav";
    std::ofstream(folder / "processed" / file, std::ios::binary) << encode_wav24(samples, 48000);
    PlanClip clip;
    clip.file = file;
    clip.role = plan.roles[i % 3].id;
    clip.start = start;
    clip.len = len;
    clip.gain = -1.5 + i % 3;
    clip.fade_in = 480;
    clip.fade_out = 2400;
    clip.lane = {{0, 0.0}, {len / 2, -3.0}, {len - 1, 0.0}};
    plan.clips.push_back(clip);
    bed.lane.push_back({start, 0.0});
    bed.lane.push_back({start + 4800, -10.0});
    bed.lane.push_back({start + len - 4800, -10.0});
    bed.lane.push_back({start + len, 0.0});
  }
  // Clips that overlap leave their knots out of order: keep the rising ones.
  std::vector<Knot> rising;
  for (const Knot& knot : bed.lane) {
    if (rising.empty() || knot.first > rising.back().first) rising.push_back(knot);
  }
  bed.lane = std::move(rising);
  plan.bed = bed;
  // The bed: a stereo signal for the whole film, as raw floats.
  std::ofstream out(folder / "bed.f32", std::ios::binary);
  std::vector<float> block(2 * kRate);
  for (std::int64_t s = 0; s < plan.length / kRate; ++s) {
    for (std::int64_t k = 0; k < kRate; ++k) {
      const auto t = static_cast<float>(s * kRate + k);
      block[2 * k] = 0.2f * std::sin(0.003f * t);
      block[2 * k + 1] = 0.2f * std::sin(0.005f * t);
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 4));
  }
  return bench;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ours(const Bench& bench) {
  const int fd = ::open((bench.folder / "bed.f32").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::exit(1);
  PipeReader bed(fd);
  NullSink sink;
  const auto start = std::chrono::steady_clock::now();
  const auto done = render_mix(bench.plan, bench.folder / "processed", &bed, bench.plan.length, sink,
                               [](double) {});
  const double took = seconds_since(start);
  ::close(fd);
  if (!done || *done != bench.plan.length) {
    std::fprintf(stderr, "render failed: %s\n", done ? "short" : error_text(done.error()).c_str());
    std::exit(1);
  }
  return took;
}

double theirs(const fs::path& tool, const Bench& bench) {
  const MixManifest& plan = bench.plan;
  Args args = {"-loglevel", "error", "-f", "f32le", "-ar", "48000", "-ac", "2", "-i",
               (bench.folder / "bed.f32").string()};
  std::string graph = "[0:a]volume=-3dB[bed];";
  std::string mix = "[bed]";
  for (std::size_t i = 0; i < plan.clips.size(); ++i) {
    const PlanClip& clip = plan.clips[i];
    args.insert(args.end(), {"-i", (bench.folder / "processed" / clip.file).string()});
    const double pan = plan.roles[i % 3].pan;
    const double angle = (pan + 1) * M_PI / 4;
    const std::string ms = std::to_string(clip.start * 1000 / kRate);
    graph += "[" + std::to_string(i + 1) + ":a]volume=" + std::to_string(clip.gain) +
             "dB,afade=t=in:ns=480,afade=t=out:st=" + std::to_string((clip.len - 2400) / 48000.0) +
             ":ns=2400,pan=stereo|c0=" + std::to_string(std::cos(angle)) + "*c0|c1=" +
             std::to_string(std::sin(angle)) + "*c0,adelay=" + ms + "|" + ms + "[c" +
             std::to_string(i) + "];";
    mix += "[c" + std::to_string(i) + "]";
  }
  graph += mix + "amix=inputs=" + std::to_string(plan.clips.size() + 1) +
           ":duration=first:normalize=0,volume=-0.5dB[out]";
  std::ofstream(bench.folder / "graph.txt") << graph;
  args.insert(args.end(), {"-filter_complex_script", (bench.folder / "graph.txt").string(), "-map",
                           "[out]", "-c:a", "pcm_f32le", "-f", "null", "-"});
  const auto start = std::chrono::steady_clock::now();
  const auto ran = FfmpegRun(tool, args).run();
  const double took = seconds_since(start);
  if (!ran) {
    std::fprintf(stderr, "ffmpeg failed: %s\n", error_text(ran.error()).c_str());
    std::exit(1);
  }
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mix_bench FFMPEG WORK_FOLDER [MINUTES] [CLIPS]\n");
    return 2;
  }
  const fs::path tool = argv[1];
  const int minutes = argc > 3 ? std::atoi(argv[3]) : 20;
  const int clips = argc > 4 ? std::atoi(argv[4]) : 400;
  std::fprintf(stderr, "making %d clips over %d minutes...\n", clips, minutes);
  const Bench bench = make(argv[2], minutes, clips);
  const double ours_first = ours(bench);
  const double theirs_first = theirs(tool, bench);
  const double ours_time = std::min(ours_first, ours(bench));
  const double theirs_time = std::min(theirs_first, theirs(tool, bench));
  std::printf("render_mix: %.2f s\nffmpeg:     %.2f s\n", ours_time, theirs_time);
  std::printf("ratio: %.3f (goal at most 0.5)\n", ours_time / theirs_time);
  return 0;
}
