#pragma once
// The metadata record of one take: 33 optional members with one JSON mapping, kept in
// session.json's take table under the take's file name and sent with uploads. Members are
// written in declaration order, absent members left out; unknown keys are refused.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/record_reader.hpp"
#include "takes/take_records.hpp"

namespace dubdesk {

// Which text of its line a take was recorded against.
enum class Variant { Short, Full };
// The texts of the variants, in the order of Variant.
inline constexpr std::array<std::string_view, 2> kVariantTexts = {"short", "full"};
// How a take's film position was found; Output: by the native output's clock, which played
// the pass.
enum class Clock { Picture, Leader, Coarse, None, Output };
// The texts of the clocks, in the order of Clock.
inline constexpr std::array<std::string_view, 5> kClockTexts = {"picture", "leader", "coarse", "none", "output"};
// What made a take.
enum class TakeKind { Take, Comp, Edit };

struct TakeMeta {
  std::optional<double> film_start;  // "filmStart", s of film time
  // "measured": absent (never moved), null (had no film position) or the old "filmStart".
  std::optional<std::optional<double>> measured;
  std::optional<double> nudge;                 // s
  std::optional<double> preroll;               // s
  std::optional<double> peak;                  // dBFS
  std::optional<double> rms;                   // dBFS
  std::optional<double> lufs;                  // LUFS
  std::optional<std::array<double, 2>> voice;  // [from, to], s from the take's start
  std::optional<Variant> variant;
  std::optional<std::uint32_t> rate;  // Hz
  std::optional<Clock> clock;
  std::optional<bool> sync_warn;        // "syncWarn"
  std::optional<double> in_latency_ms;  // "inLatencyMs"
  std::optional<double> beep_leak;      // "beepLeak", dB
  std::optional<double> guide_leak;     // "guideLeak", dB
  std::optional<std::uint8_t> rating;   // stars
  std::optional<std::string> note;
  std::optional<TakeKind> kind;
  std::optional<std::vector<Piece>> recipe;       // comps
  std::optional<std::vector<std::string>> parts;  // comps: take file names
  std::optional<std::string> source;              // edits: the take edited
  std::optional<std::vector<Edit>> edits;
  std::optional<std::string> created;  // UTC time stamp
  std::optional<std::string> capture;  // UUID
  std::optional<std::string> digest;   // SHA-1 of the WAV file
  std::optional<Breaths> breaths;
  std::optional<Tone> tone;
  std::optional<Qc> qc;
  std::optional<std::string> text_key;  // "textKey"
  std::optional<std::uint32_t> rev;     // script revision
  std::optional<std::string> author;
  std::optional<std::string> batch;
  std::optional<std::string> pass;  // UUID
  bool operator==(const TakeMeta&) const = default;
};

// From an object (keys in any order) or an array of the members in declaration order;
// null reads as absent except for "measured". The first failure ends the read.
Read<TakeMeta> take_meta_from_value(const Json& value);

// The variant a stored "variant" names: "short" or "full"; none for anything else.
std::optional<Variant> variant_from_value(const Json& value);

// An object with the present members in declaration order; floats that are not finite
// become null; "rate", "rev" and "rating" unsigned integers.
Json take_meta_to_value(const TakeMeta& meta);

}  // namespace dubdesk
