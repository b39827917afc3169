#pragma once
// A scripted speaker-embedding extractor behind the library's call table: it answers from the
// script of the FakeExtractor that is alive (one at a time) and records what it was given.
// Its extractors, streams and embeddings are heap objects counted while alive, so a missing
// or doubled release shows in the counts and under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "infer/sherpa_embedding.hpp"

namespace dubdesk::testing {

struct FakeExtractor {
  FakeExtractor();
  ~FakeExtractor();
  FakeExtractor(const FakeExtractor&) = delete;
  FakeExtractor& operator=(const FakeExtractor&) = delete;

  // The script.
  bool creates = true;
  std::int32_t dim = 2;
  std::set<std::size_t> no_stream;  // stream numbers (0, 1 ...) answered null
  // Whether a finished stream is ready, and the dim floats it computes (none: null), from
  // the samples it was fed.
  std::function<bool(std::span<const float>)> ready = [](std::span<const float> fed) { return !fed.empty(); };
  std::function<std::optional<std::vector<float>>(std::span<const float>)> compute;
  std::function<void(std::size_t)> on_stream;  // runs as stream number n is made

  // What it was given.
  struct Feed {
    float first = 0;  // the first sample of the call
    std::int32_t count = 0;
    std::int32_t rate = 0;
  };
  std::string model;
  std::int32_t threads = 0;
  std::int32_t debug = -1;
  std::string provider;
  std::vector<std::vector<Feed>> feeds;  // per stream
  std::size_t streams_made = 0;
  std::size_t unfinished_queries = 0;  // readiness asked before the input was finished
  int live_extractors = 0;
  int live_streams = 0;
  int live_embeddings = 0;

  SherpaEmbeddingApi api() const;
};

}  // namespace dubdesk::testing
