#pragma once
// Delivery profiles: how loud a finished mix must be for one kind of destination and how
// that is checked. Five are built in as constant data; no file, setting or project adds
// or changes one.
#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "core/error.hpp"

namespace dubdesk {

// How a master's level is measured: integrated loudness (LUFS), the RMS level of the whole
// file (dB), or not at all (the mix is delivered as mixed).
enum class MeasureKind { Lufs, Rms, None };

struct DeliveryProfile {
  std::string_view id;    // the key the web application sends
  std::string_view spec;  // the standard or preset followed, copied into results and reports
  MeasureKind measure = MeasureKind::Lufs;
  double target = 0;   // the level the master's gain aims at, in the unit of `measure`
  double min = 0;      // the accepted window of the measured level, both ends inclusive
  double max = 0;
  double ceiling = 0;  // dBTP; the limiter works 0.5 dB below it
  std::string_view rate;        // Hz of an MP3 export, as decimal digits
  std::optional<double> noise;  // highest accepted noise floor in dB, where one is limited
};

// In lookup order.
inline constexpr std::array<DeliveryProfile, 5> kDeliveryProfiles = {{
    {"stream", "house preset after Spotify loudness normalization (2024)", MeasureKind::Lufs,
     -14, -15, -13, -1, "48000", std::nullopt},
    {"podcast", "Apple Podcasts audio requirements, ITU-R BS.1770-5", MeasureKind::Lufs, -16,
     -17, -15, -1, "44100", std::nullopt},
    {"ebu", "EBU R128 v5 (2023-11)", MeasureKind::Lufs, -23, -23.2, -22.8, -1, "48000",
     std::nullopt},
    {"acx", "ACX audio submission requirements", MeasureKind::Rms, -20, -23, -18, -3, "44100",
     -60.0},
    {"edit", "handoff, as mixed", MeasureKind::None, 0, 0, 0, 0, "48000", std::nullopt},
}};

// The built-in profile whose id has exactly these bytes (no trimming, no case folding).
// "request.invalid" with the detail "unknown delivery profile " and the id as it came.
Result<std::reference_wrapper<const DeliveryProfile>> delivery_profile(std::string_view id);

}  // namespace dubdesk
