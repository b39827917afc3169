// An independent loudness meter for the web meter's agreement test: reads interleaved
// 32-bit float samples from standard input and writes, per 100 ms block, one JSON line with
// libebur128's momentary, short-term and integrated loudness, loudness range and the true
// peak so far (null where a value is not defined). libebur128 takes a short-term block for
// the range once a second; the meter takes one every 100 ms. So the range comes from ten
// states that start 100 ms apart, whose short-term blocks together fall every 100 ms.
//   ebur128-reference <rate> <channels> < samples.f32
#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void print_value(const char* key, double value, bool last = false) {
  if (std::isfinite(value))
    std::printf("\"%s\":%.6f%s", key, value, last ? "" : ",");
  else
    std::printf("\"%s\":null%s", key, last ? "" : ",");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ebur128-reference <rate> <channels> < samples.f32\n");
    return 2;
  }
  const unsigned long rate = std::strtoul(argv[1], nullptr, 10);
  const unsigned channels = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  if (rate == 0 || channels == 0 || channels > 2) return 2;
  using State = std::unique_ptr<ebur128_state, void (*)(ebur128_state*)>;
  std::vector<State> states;
  std::vector<ebur128_state*> started;
  for (int k = 0; k < 10; k++) {
    states.emplace_back(ebur128_init(channels, rate,
                                     EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA |
                                         EBUR128_MODE_TRUE_PEAK),
                        [](ebur128_state* s) { ebur128_destroy(&s); });
    if (!states.back()) return 1;
  }
  ebur128_state* const main_state = states[0].get();
  const std::size_t hop = (rate + 5) / 10;
  std::vector<float> block(hop * channels);
  while (std::fread(block.data(), sizeof(float) * channels, hop, stdin) == hop) {
    if (started.size() < states.size()) started.push_back(states[started.size()].get());
    for (ebur128_state* state : started)
      if (ebur128_add_frames_float(state, block.data(), hop) != EBUR128_SUCCESS) return 1;
    double m = 0, s = 0, i = 0, lra = 0, peak = 0;
    ebur128_loudness_momentary(main_state, &m);
    ebur128_loudness_shortterm(main_state, &s);
    ebur128_loudness_global(main_state, &i);
    if (ebur128_loudness_range_multiple(started.data(), started.size(), &lra) != EBUR128_SUCCESS) lra = 0;
    for (unsigned c = 0; c < channels; c++) {
      double channel_peak = 0;
      ebur128_true_peak(main_state, c, &channel_peak);
      peak = std::max(peak, channel_peak);
    }
    std::printf("{");
    print_value("m", m);
    print_value("s", s);
    print_value("i", i);
    print_value("lra", lra);
    print_value("tp", peak, true);
    std::printf("}\n");
  }
  return 0;
}
