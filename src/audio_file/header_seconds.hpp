#pragma once
// The length of a WAV file on disk from its head alone, cheap enough for long renders.
#include <filesystem>

namespace dubdesk {

struct WavHead {
  bool whole = false;   // the file reaches the end of its "data" chunk
  double seconds = 0.0;  // as the header declares: data bytes / block align / rate
  bool operator==(const WavHead&) const = default;
};

// Reads at most the first 4096 bytes and checks nothing of the format beyond the rate and
// block align it needs. Never fails: any problem gives {false, 0}.
WavHead wav_header_seconds(const std::filesystem::path& path);

}  // namespace dubdesk
