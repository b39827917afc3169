#pragma once
// The project's mix ("mix.json"): the bed with its level, automation, ducking and use of
// the separated stems, one strip per role, the dialogue bus, the master trim and one entry
// per placed take. Records read from JSON with unknown keys refused and write in
// declaration order, leaving out what is absent.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "core/json/reader.hpp"
#include "core/json/record_reader.hpp"

namespace dubdesk {

enum class Layout { Mono, Stereo };
enum class BedKind { Original, Me, None };
enum class DuckBand { Full, Speech };

// [position in samples at 48000 Hz, gain in dB].
using Knot = std::pair<std::int64_t, double>;
// [start, end] in samples on the film's timeline.
using Span = std::pair<std::int64_t, std::int64_t>;

struct Duck {
  bool on = false;
  double depth = 0;    // dB
  double attack = 0;   // ms
  double hold = 0;     // ms
  double release = 0;  // ms
  DuckBand band = DuckBand::Full;
  bool operator==(const Duck&) const = default;
};

// A mix keeps at most this many duck spans.
inline constexpr std::size_t kMostDuckSpans = 4000;

// Fixed voice spans for the ducking.
struct Generated {
  std::uint32_t v = 0;
  std::vector<Span> spans;
  bool operator==(const Generated&) const = default;
};

struct Level {
  double db = 0;
  bool mute = false;
  bool operator==(const Level&) const = default;
};

// Use of the separated music and effects stems in the bed.
struct Sep {
  bool on = false;
  bool everywhere = false;
  Level music;
  Level effects;
  bool operator==(const Sep&) const = default;
};

struct Bed {
  BedKind kind = BedKind::None;
  double db = 0;
  bool mute = false;
  std::vector<Knot> env;
  Duck duck;
  std::optional<Generated> generated;
  std::optional<Sep> sep;
  bool operator==(const Bed&) const = default;
};

struct Strip {
  double db = 0;
  bool mute = false;
  double pan = 0;
  std::vector<Knot> env;
  bool operator==(const Strip&) const = default;
};

struct Bus {
  double db = 0;
  std::vector<Knot> env;
  bool operator==(const Bus&) const = default;
};

struct Master {
  double db = 0;
  bool operator==(const Master&) const = default;
};

// A clip's gain envelope with the processed cue's trim and fit it was made against.
struct ClipEnv {
  std::vector<Knot> knots;  // positions from the clip's first sample
  std::int64_t trim = 0;
  double fit = 1;
  bool operator==(const ClipEnv&) const = default;
};

struct ClipMix {
  double db = 0;
  std::int64_t fade_in = 0;   // "fadeIn", samples
  std::int64_t fade_out = 0;  // "fadeOut", samples
  std::optional<ClipEnv> env;
  bool operator==(const ClipMix&) const = default;
};

struct Mix {
  std::uint32_t v = 1;
  Layout layout = Layout::Stereo;
  Bed bed;
  std::map<std::string, Strip> roles;  // role id -> strip
  Bus dialogue;
  Master master;
  std::map<std::string, ClipMix> clips;  // take file name -> clip
  bool operator==(const Mix&) const = default;
};

// Text reader options for mix.json: records refuse a repeated key, while a repeated key in
// "roles" or "clips" keeps the later value.
JsonReadOptions mix_read_options();

// A mix from a parsed value (an object, or the array of its members in declaration order).
Read<Mix> read_mix(const Json& value);

// A mix from the whole text of mix.json, read with mix_read_options: every failure, of the
// text or of a record, with the line and column where the reading stopped.
Read<Mix> parse_mix(std::string_view text);

// The mix as an insertion-ordered object: the members of mix.json in their order, with the
// same omissions.
Json mix_to_value(const Mix& mix);

// A knot list: an array of [integer position, number] pairs.
Read<std::vector<Knot>> read_knots(const Json& value);
// The knots as [[position, gain], …], a gain that is not finite as null.
Json knots_value(const std::vector<Knot>& knots);
// {"v": …, "spans": [[start, end], …]}.
Json generated_value(const Generated& generated);
// "mono", "stereo"; "original", "me", "none".
std::string_view layout_text(Layout layout);
std::string_view bed_kind_text(BedKind kind);

// Replaces the file with the mix in the pretty layout and a final line feed.
Status write_mix(const std::filesystem::path& path, const Mix& mix);

}  // namespace dubdesk
