#pragma once
// The small records that ride in a take's metadata: edit operations, comp pieces, breath
// ranges, the tone match and the quality figures. Each reads from a JSON object (or the
// array of its values in declaration order) and writes as an object in declaration order.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/record_reader.hpp"

namespace dubdesk {

enum class EditOp { Gain, Mute, Cut, Breath, Declick, Heal, FadeIn, FadeOut };

// One edit of a take's stretch [from, to] in seconds. `db` belongs to gain, breath and
// heal; `lo` and `hi` (Hz) to heal only; the other ops carry neither.
struct Edit {
  EditOp op = EditOp::Gain;
  double from = 0;
  double to = 0;
  double db = 0;
  double lo = 0;
  double hi = 0;
  bool operator==(const Edit&) const = default;
};

// One piece of a comp: [from, to] of `take`, placed at `at` with a crossfade of `fade`.
struct Piece {
  std::string take;
  double from = 0;
  double to = 0;
  double at = 0;
  double fade = 0;
  bool operator==(const Piece&) const = default;
};

// Breath ranges as sample positions at 48000 Hz.
struct Breaths {
  std::uint32_t v = 0;
  std::vector<std::array<std::uint64_t, 2>> ranges;
  bool operator==(const Breaths&) const = default;
};

// Band gains in dB that bring a take toward the reference take `ref`.
struct Tone {
  std::uint32_t v = 0;
  std::string ref;
  std::vector<double> gains;
  bool operator==(const Tone&) const = default;
};

struct Qc {
  std::uint32_t v = 0;
  std::uint32_t clipped = 0;
  std::vector<double> clips;     // seconds
  std::optional<double> floor;   // dBFS
  std::optional<double> snr;     // dB
  std::vector<double> plosives;  // seconds
  bool operator==(const Qc&) const = default;
};

Read<Edit> edit_from_value(const Json& value);
Read<Piece> piece_from_value(const Json& value);
Read<Breaths> breaths_from_value(const Json& value);
Read<Tone> tone_from_value(const Json& value);
Read<Qc> qc_from_value(const Json& value);

Json edit_to_value(const Edit& edit);
Json piece_to_value(const Piece& piece);
Json breaths_to_value(const Breaths& breaths);
Json tone_to_value(const Tone& tone);
// "floor" and "snr" are always written, null when absent.
Json qc_to_value(const Qc& qc);

}  // namespace dubdesk
