// Any text handed to the edit decision list reader must give sorted, non-empty stretches
// within the event limit, or one of the list's own refusals.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/utf8.hpp"
#include "edl/edl.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dubdesk;
  if (size == 0) return 0;
  // The first byte picks the film's timing, so drop-frame and offset origins are covered.
  constexpr std::array<Timecode, 5> kFilms = {{
      {{25, 1}, 90000, false},
      {{30000, 1001}, 107892, true},
      {{30, 1}, 0, false},
      {{50, 1}, 0, true},
      {{24000, 1001}, 86400, false},
  }};
  const Timecode& film = kFilms[data[0] % kFilms.size()];
  const std::string text =
      utf8_lossy(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  const auto read = parse_edl(text, film);
  if (!read) {
    const AppError& error = read.error();
    const bool named_event =
        (error.code == ErrorCode::EdlTimecode || error.code == ErrorCode::EdlSpeed) &&
                             error.params.size() == 1 && error.params["event"].is_string();
    const bool too_many = error.code == ErrorCode::EdlTooMany && error.params["max"] == 10000;
    const bool empty = error.code == ErrorCode::EdlEmpty && error.params.empty();
    if (!named_event && !too_many && !empty) __builtin_trap();
    return 0;
  }
  if (read->empty() || read->size() > kEdlMaxEvents) __builtin_trap();
  for (const EdlShift& shift : *read) {
    if (shift.to <= shift.from) __builtin_trap();
  }
  if (!std::is_sorted(read->begin(), read->end(),
                      [](const EdlShift& a, const EdlShift& b) { return a.from < b.from; }))
    __builtin_trap();
  return 0;
}
