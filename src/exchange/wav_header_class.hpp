#pragma once
// A quick look at a take's first bytes: is it a WAV the studio records as it is, another
// WAV, or nothing this can tell, and how long it says it lasts. No audio is read.
#include <cstdint>
#include <span>

namespace dubdesk {

enum class WavHeaderClass { Unrecognised, Studio, Other };

struct WavHeaderLook {
  WavHeaderClass kind = WavHeaderClass::Unrecognised;
  double seconds = 0.0;  // the data chunk's declared size / the byte rate; 0 without one
  bool operator==(const WavHeaderLook&) const = default;
};

// Walks the chunks of the given bytes only (at most a file's first 4096): "fmt " is read
// when whole (a later one replaces it), the first "data" after it decides: PCM or
// extensible, mono, 16 or 24 bits at a studio rate is the studio's. A "data" before any
// "fmt ", or a walk that leaves the bytes first, is unrecognised.
WavHeaderLook classify_wav_header(std::span<const std::uint8_t> bytes);

}  // namespace dubdesk
