#pragma once
// A speaker embedding per draft line, computed in this process by the library's extractor
// over the line's span of the film's 16 kHz samples.
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "auto/voices/line_spans.hpp"
#include "core/error.hpp"
#include "core/job/job.hpp"
#include "core/job/job_ticket.hpp"
#include "infer/sherpa_embedding.hpp"

namespace dubdesk {

// A unit-length vector of the extractor's dimension.
using Embedding = std::vector<float>;
// One per line, in line order; none where the extractor gave nothing usable.
using LineEmbeddings = std::vector<std::optional<Embedding>>;

// One extractor for all spans. A line gets no embedding when its stream cannot be made, is
// not ready, computes nothing, or computes a vector that cannot be scaled to unit length
// (silence gives zeros). The ticket is checked before every line; progress is ("diarize",
// 0.8 to 1) as lines finish. The library ends the process on a model whose metadata it
// rejects, so the caller runs this only after the worker has loaded the same file.
// Failures: "auto.diarize" with "the embedding model did not load"; "cancelled".
Result<LineEmbeddings> line_embeddings(const SherpaEmbeddingApi& api, const std::filesystem::path& model,
                                       std::span<const float> samples, const std::vector<LineSpan>& spans,
                                       const JobTicket& ticket, const ProgressSink& progress);

}  // namespace dubdesk
