#pragma once
// The parent side of the diarization worker: the studio's own executable started again with
// "--diarize", fed the samples on its standard input while its answer is read from its
// standard output, and killed when the job is cancelled.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "auto/diarize/diarize_answer.hpp"
#include "core/error.hpp"
#include "core/job/job_ticket.hpp"

namespace dubdesk {

// 16 kHz mono samples, shared read-only with the thread that feeds the worker.
using SharedSamples = std::shared_ptr<const std::vector<float>>;

struct DiarizeRequest {
  std::filesystem::path executable;
  std::filesystem::path segmentation_model;
  std::filesystem::path embedding_model;
  std::optional<std::uint32_t> voices;  // none: the library decides
};

// Runs one worker to its end. The ticket is checked every 50 ms; once stale, the worker is
// killed and reaped here and the result is "cancelled" (its feeding and reading threads end
// on the broken pipes by themselves). Failures: "auto.diarize" with the system's text when
// the worker cannot start, "the reader crashed" or the read error's text (also for an answer
// that is not UTF-8), and those of parse_diarize_answer; "io" when its exit cannot be
// queried.
Result<std::vector<DiarizeSegment>> diarize_child(const DiarizeRequest& request, SharedSamples samples,
                                                  const JobTicket& ticket);

}  // namespace dubdesk
