// group_voices on a film's worth of lines: its time and the peak resident memory of the run
// (one count of lines per run, so the peak is that count's).
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "auto/voices/group_voices.hpp"

using namespace dubdesk;

int main(int argc, char** argv) {
  const std::size_t line_count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
  constexpr std::size_t kDim = 192;  // the catalogue's extractor's dimension
  constexpr std::size_t kVoices = 12;
  std::mt19937 random(11);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  auto unit = [](std::vector<float> v) {
    float squares = 0;
    for (float x : v) squares += x * x;
    for (float& x : v) x /= std::sqrt(squares);
    return v;
  };
  std::vector<std::vector<float>> centres;
  for (std::size_t k = 0; k < kVoices; ++k) {
    std::vector<float> c(kDim);
    for (float& x : c) x = normal(random);
    centres.push_back(unit(c));
  }
  std::vector<DraftLine> lines(line_count);
  LineEmbeddings embeddings(line_count);
  std::uniform_int_distribution<std::size_t> pick(0, kVoices - 1);
  for (std::size_t i = 0; i < line_count; ++i) {
    const std::size_t voice = pick(random);
    lines[i].speaker = voice;
    if (i % 20 == 19) continue;  // a line too short for the extractor
    std::vector<float> e = centres[voice];
    for (float& x : e) x += 0.06f * normal(random);
    embeddings[i] = unit(e);
  }
  const auto before = std::chrono::steady_clock::now();
  const Status grouped = group_voices(lines, embeddings, std::nullopt);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  if (!grouped) return 1;
  std::uint64_t voices = 0;
  for (const DraftLine& line : lines) voices = std::max(voices, line.speaker + 1);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("group_voices: %zu lines of %zu floats -> %llu voices\n", line_count, kDim,
              static_cast<unsigned long long>(voices));
  std::printf("peak resident memory: %ld KiB\n", usage.ru_maxrss);
  std::printf("time: %.1f ms\n", seconds * 1000);
  return 0;
}
