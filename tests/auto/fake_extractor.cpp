/*
 * Implements the embedding library's call table with plain functions that find their script
 * through one global pointer, as the table's calls carry no context of their own. The
 * FakeExtractor constructor sets the pointer and the destructor clears it, so the object has to
 * outlive every handle made through its table. Each create call raises a live count that the
 * matching destroy call lowers.
 */
#include "fake_extractor.hpp"

#include <algorithm>
#include <cassert>

namespace dubdesk {

struct SherpaExtractor {
  int unused = 0;
};
struct SherpaStream {
  // Index of this stream's row in the feeds of the active script.
  std::size_t number = 0;
  std::vector<float> samples;
  bool finished = false;
};

namespace testing {
namespace {

FakeExtractor* active = nullptr;

const SherpaExtractor* fake_create(const SherpaExtractorConfig* config) {
  // Recorded before the refusal below, so a failed creation still shows its settings.
  active->model = config->model;
  active->threads = config->num_threads;
  active->debug = config->debug;
  active->provider = config->provider;
  if (!active->creates) return nullptr;
  ++active->live_extractors;
  return new SherpaExtractor;
}

std::int32_t fake_dim(const SherpaExtractor*) { return active->dim; }

const SherpaStream* fake_create_stream(const SherpaExtractor*) {
  const std::size_t number = active->streams_made++;
  // The row is added even when the stream is refused, so rows keep matching stream numbers: with
  // stream 1 refused, stream 2 still writes to feeds[2].
  active->feeds.emplace_back();
  if (active->on_stream) active->on_stream(number);
  if (active->no_stream.contains(number)) return nullptr;
  ++active->live_streams;
  return new SherpaStream{number, {}, false};
}

void fake_accept_waveform(const SherpaStream* stream, std::int32_t rate, const float* samples, std::int32_t count) {
  // The table passes const handles, but the object was made non-const by new, so writing to it is
  // allowed.
  auto* s = const_cast<SherpaStream*>(stream);
  assert(!s->finished);
  active->feeds[s->number].push_back({count > 0 ? samples[0] : 0.0f, count, rate});
  s->samples.insert(s->samples.end(), samples, samples + count);
}

void fake_input_finished(const SherpaStream* stream) { const_cast<SherpaStream*>(stream)->finished = true; }

std::int32_t fake_is_ready(const SherpaExtractor*, const SherpaStream* stream) {
  if (!stream->finished) ++active->unfinished_queries;
  return active->ready(stream->samples) ? 1 : 0;
}

const float* fake_compute(const SherpaExtractor*, const SherpaStream* stream) {
  const std::optional<std::vector<float>> vector = active->compute(stream->samples);
  if (!vector) return nullptr;
  assert(vector->size() == static_cast<std::size_t>(active->dim));
  // The script's vector ends with this call, so the caller gets a heap copy, to be released
  // through fake_destroy_embedding.
  float* copy = new float[vector->size()];
  std::copy(vector->begin(), vector->end(), copy);
  ++active->live_embeddings;
  return copy;
}

void fake_destroy_embedding(const float* embedding) {
  --active->live_embeddings;
  delete[] embedding;
}

void fake_destroy_stream(const SherpaStream* stream) {
  --active->live_streams;
  delete stream;
}

void fake_destroy(const SherpaExtractor* extractor) {
  --active->live_extractors;
  delete extractor;
}

}  // namespace

FakeExtractor::FakeExtractor() {
  assert(active == nullptr);
  active = this;
  // Reads dim when called, so a test may still change it after construction.
  compute = [this](std::span<const float>) { return std::vector<float>(static_cast<std::size_t>(dim), 1.0f); };
}

FakeExtractor::~FakeExtractor() { active = nullptr; }

SherpaEmbeddingApi FakeExtractor::api() const {
  // Filled by position, so the order has to follow the fields of the table.
  return {fake_create,         fake_dim,          fake_create_stream, fake_accept_waveform,
          fake_input_finished, fake_is_ready,     fake_compute,       fake_destroy_embedding,
          fake_destroy_stream, fake_destroy};
}

}  // namespace testing
}  // namespace dubdesk
