#pragma once
// Edit decision lists (one event per line: which stretch of the old cut lands where in the
// new one) read as picture-change shifts: stretches of the old cut and how many frames
// each moves.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "timecode/timecode.hpp"

namespace dubdesk {

inline constexpr std::size_t kEdlMaxEvents = 10000;

struct EdlShift {
  std::int64_t from = 0;   // source in, frames from the film's first frame
  std::int64_t to = 0;     // source out (the first frame after the stretch), > from
  std::int64_t shift = 0;  // record in − source in
  bool operator==(const EdlShift&) const = default;
};

// {"from", "to", "shift"}.
Json edl_shift_to_json(const EdlShift& shift);

// One event timecode ("01:00:00:00", drop-frame "01:00:00;02") as frames from the film's
// first frame, at the nominal rate; drop-frame counting when the rate is a multiple of 30
// and the list is in drop mode or the field is written with ";", "." or ",". None for a
// malformed field, a field out of range or a label that drop-frame counting skips.
std::optional<std::int64_t> edl_timecode_frames(std::string_view field, std::uint32_t nominal,
                                                bool drop, const Timecode& film);

// The shifts of the list's events, sorted by "from" (stable). Only video events when there
// are any. "edl.timecode" / "edl.speed" ("event"), "edl.tooMany" ("max"), "edl.empty".
Result<std::vector<EdlShift>> parse_edl(std::string_view text, const Timecode& film);

}  // namespace dubdesk
