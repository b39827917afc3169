#pragma once
// Where the generated fill plays: the gaps between audible dialogue clips, each with the
// room tone of the dialogue before it and after it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "process/room_tone_plan.hpp"

namespace dubdesk {

using TimelineRange = std::pair<std::int64_t, std::int64_t>;  // [start, end) in samples

struct FillSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;  // exclusive
  std::size_t source_before = 0;
  std::size_t source_after = 0;
  bool operator==(const FillSpan&) const = default;
};

// The stretches of [0, max(render length, last audible end)) that no audible clip covers,
// in order. Muted roles' clips cover nothing.
std::vector<TimelineRange> dialogue_gaps(const RoomTonePlan& plan, std::int64_t render_length);

// One span per gap: the source of the audible clip ending last before it and of the one
// starting first after it (each standing in for the other when missing, 0 when both are);
// a role without a source of its own takes source 0.
std::vector<FillSpan> room_tone_spans(const RoomTonePlan& plan,
                                      const std::vector<TimelineRange>& gaps,
                                      const std::map<std::string, std::size_t>& role_sources);

}  // namespace dubdesk
