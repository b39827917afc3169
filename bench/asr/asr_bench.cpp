// One run of the speech work as the studio runs it, on raw 16 kHz mono 32-bit floats:
// "vad": the voice-activity detector over the whole sound; "words": load the recogniser,
// recognise the sound with whisper_words under a live ticket, free it. Prints the thread
// count the run chose. run.sh times the whole process.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/job/job_ticket.hpp"
#include "infer/inference_threads.hpp"
#include "infer/vad_segments.hpp"
#include "infer/whisper_model.hpp"
#include "infer/whisper_shim.hpp"
#include "infer/whisper_words.hpp"

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "vad") != 0 && std::strcmp(argv[1], "words") != 0)) {
    std::fprintf(stderr, "usage: asr_bench vad|words MODEL SAMPLES.f32\n");
    return 2;
  }
  std::ifstream in(argv[3], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  const dubdesk::WhisperShim& shim = dubdesk::linked_whisper_shim();
  if (std::strcmp(argv[1], "vad") == 0) {
    auto spans = dubdesk::vad_segments(shim, argv[2], samples);
    if (!spans) {
      std::fprintf(stderr, "%s\n", dubdesk::error_text(spans.error()).c_str());
      return 1;
    }
    std::printf("threads %d: %zu spans\n", dubdesk::run_threads(dubdesk::kThreadsForSmallGraphs), spans->size());
    return 0;
  }
  auto model = dubdesk::load_whisper_model(shim, argv[2]);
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
  std::printf("threads %d: %zu words, language %s\n", model->threads(), chunk->words.size(), chunk->language.c_str());
  return 0;
}
