// One recognition as the studio runs it: load the model, recognise the sound (raw 16 kHz
// mono 32-bit floats) with whisper_words under a live ticket, free the model. run.sh times
// the whole process against the library's own command-line program.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/job/job_ticket.hpp"
#include "infer/whisper_model.hpp"
#include "infer/whisper_shim.hpp"
#include "infer/whisper_words.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: asr_bench MODEL SAMPLES.f32\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(samples.size() * sizeof(float)),
            reinterpret_cast<char*>(samples.data()));
  auto model = dubdesk::load_whisper_model(dubdesk::linked_whisper_shim(), argv[1]);
  if (!model) {
    std::fprintf(stderr, "%s\n", dubdesk::error_text(model.error()).c_str());
    return 1;
  }
  const dubdesk::JobCounter counter;
  auto chunk = dubdesk::whisper_words(*model, samples, 0, "auto", counter.begin());
  if (!chunk) {
    std::fprintf(stderr, "%s\n", dubdesk::error_text(chunk.error()).c_str());
    return 1;
  }
  std::printf("%zu words, language %s\n", chunk->words.size(), chunk->language.c_str());
  return 0;
}
