#pragma once
// The diarization worker's answer on its standard output: "ok" and one "start end speaker"
// line per turn, or "err " and a message.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace dubdesk {

// One speaker turn, in the order of the worker's answer (ascending start).
struct DiarizeSegment {
  double start = 0;  // seconds from the first sample
  double end = 0;    // seconds, after start
  std::uint64_t speaker = 0;  // identity within one answer only
  bool operator==(const DiarizeSegment&) const = default;
};

// Failures, all "auto.diarize": "the child crashed" for an answer that is empty or of
// neither form; the worker's message for an error line; "unreadable answer" when any row
// is not exactly three fields (two numbers and an unsigned integer) split by single blanks.
Result<std::vector<DiarizeSegment>> parse_diarize_answer(std::string_view text);

}  // namespace dubdesk
