/*
 * Finds the stretches of the timeline without audible dialogue and decides which room-tone source
 * each one begins and ends with. The gaps come from merging the clips' ranges, and each gap is
 * then matched with the nearest clip on either side. Muted roles are ignored in both steps, so
 * their clips count as gaps.
 */
#include "process/room_tone_spans.hpp"

#include <algorithm>

namespace dubdesk {

std::vector<TimelineRange> dialogue_gaps(const RoomTonePlan& plan, std::int64_t render_length) {
  std::int64_t end = render_length;
  std::vector<TimelineRange> covered;
  for (const FillClip& clip : plan.clips) {
    if (!role_audible(plan, clip.role)) continue;
    const std::int64_t clip_end = clip.start + clip.length;
    // A clip running past the render's length extends the range searched for gaps.
    end = std::max(end, clip_end);
    const std::int64_t first = std::max<std::int64_t>(clip.start, 0);
    // A clip that ends at or before 0 covers nothing: start -500 with length 300 ends at -200.
    if (first < clip_end) covered.emplace_back(first, clip_end);
  }
  // The sweep below needs ascending starts. Clips at 1000 to 3000 and 2000 to 5000 in a render of
  // 8000 leave gaps 0 to 1000 and 5000 to 8000.
  std::sort(covered.begin(), covered.end());
  std::vector<TimelineRange> gaps;
  std::int64_t cursor = 0;
  for (const auto& [first, last] : covered) {
    if (cursor < first) gaps.emplace_back(cursor, first);
    // The maximum keeps a short clip inside a longer one from moving the cursor back.
    cursor = std::max(cursor, last);
  }
  if (cursor < end) gaps.emplace_back(cursor, end);
  return gaps;
}

std::vector<FillSpan> room_tone_spans(const RoomTonePlan& plan,
                                      const std::vector<TimelineRange>& gaps,
                                      const std::map<std::string, std::size_t>& role_sources) {
  const auto source_of = [&role_sources](const FillClip& clip) {
    const auto found = role_sources.find(clip.role);
    return found == role_sources.end() ? std::size_t{0} : found->second;
  };
  std::vector<FillSpan> spans;
  spans.reserve(gaps.size());
  for (const auto& [start, end] : gaps) {
    const FillClip* before = nullptr;
    const FillClip* after = nullptr;
    for (const FillClip& clip : plan.clips) {
      if (!role_audible(plan, clip.role)) continue;
      const std::int64_t clip_end = clip.start + clip.length;
      const std::int64_t clip_start = std::max<std::int64_t>(clip.start, 0);
      // The latest end wins; on a tie, the later clip in plan order.
      if (clip_end <= start && (before == nullptr || clip_end >= before->start + before->length)) {
        before = &clip;
      }
      // Starts are clamped to 0 as in dialogue_gaps, so they compare with the gap's end. On a tie
      // the earlier clip in plan order stays.
      if (clip_start >= end &&
          (after == nullptr || clip_start < std::max<std::int64_t>(after->start, 0))) {
        after = &clip;
      }
    }
    // A gap at either end of the timeline has one neighbour, which then serves both sides; with no
    // audible clip at all, source 0 is used.
    const FillClip* first = before != nullptr ? before : after;
    const FillClip* last = after != nullptr ? after : before;
    spans.push_back(FillSpan{start, end, first != nullptr ? source_of(*first) : 0,
                             last != nullptr ? source_of(*last) : 0});
  }
  return spans;
}

}  // namespace dubdesk
