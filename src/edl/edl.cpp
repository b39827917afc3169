/*
 * Parses a list line by line: mode lines switch the drop-frame counting of the events after them,
 * lines that do not look like events are passed over, and an event with a bad timecode or a
 * changed speed fails the whole list. Each kept event becomes a shift with a flag for video. The
 * choice between video and other events waits until the last line, because a video event may come
 * late.
 */
#include "edl/edl.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <string>

#include "core/utf8_text.hpp"

namespace dubdesk {
namespace {

bool is_white(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

// The pieces of the text between runs of white space.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = std::string_view::npos;
  for (std::size_t pos = 0; pos < line.size();) {
    // next_char moves pos on, so the start of this character is kept first.
    const std::size_t here = pos;
    if (is_white(next_char(line, pos))) {
      if (start != std::string_view::npos) fields.push_back(line.substr(start, here - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = here;
    }
  }
  if (start != std::string_view::npos) fields.push_back(line.substr(start));
  return fields;
}

bool all_digits(std::string_view text) {
  // True for an empty text too, but fields_of never yields one.
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A frame-count mode line sets drop mode unless its rest starts with NON in any case.
bool mode_line_drop(std::string_view rest) {
  const std::string_view mode = trim_white_space(rest);
  // A mode shorter than three bytes, even an empty one, sets drop mode.
  if (mode.size() < 3) return true;
  std::string head(mode.substr(0, 3));
  for (char& c : head) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return head != "NON";
}

struct Event {
  bool video = false;
  EdlShift shift;
};

AppError event_error(ErrorCode code, std::string_view number) {
  return error_new(code).with_string("event", std::string(number));
}

}  // namespace

Json edl_shift_to_json(const EdlShift& shift) {
  return Json{{"from", shift.from}, {"to", shift.to}, {"shift", shift.shift}};
}

std::optional<std::int64_t> edl_timecode_frames(std::string_view field, std::uint32_t nominal,
                                                bool drop, const Timecode& film) {
  const auto pieces = split_timecode_fields(field);
  if (!pieces || pieces->size() != 4) return std::nullopt;
  const auto [hours, minutes, seconds, frames] =
      std::array{(*pieces)[0], (*pieces)[1], (*pieces)[2], (*pieces)[3]};
  if (minutes >= 60 || seconds >= 60 || frames >= nominal) return std::nullopt;
  const bool drop_marks = field.find_first_of(";.,") != std::string_view::npos;
  // The marks switch drop counting on even in a non-drop list, yet change nothing at 24 or 25.
  const bool counted_drop = nominal % 30 == 0 && (drop || drop_marks);
  const auto count = timecode_frame_number(hours, minutes, seconds, frames, nominal, counted_drop);
  if (!count) return std::nullopt;
  std::int64_t from_first = 0;
  // With an origin of 90000 at 25 fps, 01:00:02:00 is frame 90050 and gives 50; a field before the
  // origin gives a negative number.
  if (__builtin_sub_overflow(*count, film.origin, &from_first)) return std::nullopt;
  return from_first;
}

Result<std::vector<EdlShift>> parse_edl(std::string_view text, const Timecode& film) {
  const std::uint32_t nominal = nominal_fps(film.rate);
  bool drop = film.drop;
  std::vector<Event> events;
  for (std::size_t begin = 0; begin <= text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim_white_space(text.substr(begin, end - begin));
    // Goes past text.size() after the last line, which ends the loop.
    begin = end + 1;

    if (line.starts_with("FCM:")) {
      drop = mode_line_drop(line.substr(4));
      continue;
    }
    const auto fields = fields_of(line);
    if (fields.size() < 8 || !all_digits(fields[0])) continue;
    const std::string_view number = fields[0];
    std::array<std::int64_t, 4> times{};  // source in, source out, record in, record out
    for (std::size_t i = 0; i < times.size(); ++i) {
      // The times are taken from the end of the line, so extra fields before them, such as a
      // transition length, do not shift them: of nine fields these are the last four.
      const auto frames = edl_timecode_frames(fields[fields.size() - 4 + i], nominal, drop, film);
      if (!frames) return Unexpected(event_error(ErrorCode::EdlTimecode, number));
      times[i] = *frames;
    }
    const auto [source_in, source_out, record_in, record_out] = times;
    // Comes before the speed check, so an event without source length is skipped whatever its
    // record times are.
    if (source_out <= source_in) continue;
    // Every count lies in one span of at most 2^63 − 1 frames (the subtraction of the origin
    // is checked), so these differences cannot overflow.
    if (record_out - record_in != source_out - source_in)
      return Unexpected(event_error(ErrorCode::EdlSpeed, number));
    // Source 100 to 150 at record 120 to 170 gives a shift of 20.
    events.push_back(Event{fields[2].find('V') != std::string_view::npos,
                           EdlShift{source_in, source_out, record_in - source_in}});
    // Counts video and other events alike, before the choice below: the 10000th passes, the
    // 10001st fails the list.
    if (events.size() > kEdlMaxEvents)
      return Unexpected(error_new(ErrorCode::EdlTooMany).with_number("max", kEdlMaxEvents));
  }

  const bool any_video =
      std::any_of(events.begin(), events.end(), [](const Event& e) { return e.video; });
  std::vector<EdlShift> shifts;
  shifts.reserve(events.size());
  for (const Event& event : events) {
    if (event.video || !any_video) shifts.push_back(event.shift);
  }
  if (shifts.empty()) return Unexpected(error_new(ErrorCode::EdlEmpty));
  std::stable_sort(shifts.begin(), shifts.end(),
                   [](const EdlShift& a, const EdlShift& b) { return a.from < b.from; });
  return shifts;
}

}  // namespace dubdesk
