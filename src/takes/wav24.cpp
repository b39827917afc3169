/*
 * Builds a whole WAV file in memory, header first and then each sample as three bytes, lowest byte
 * first.
 */
#include "takes/wav24.hpp"

#include <algorithm>
#include <cmath>

namespace dubdesk {

namespace {

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value));
  out.push_back(static_cast<char>(value >> 8));
}

}  // namespace

std::string encode_wav24(std::span<const float> samples, std::uint32_t rate) {
  const auto data = static_cast<std::uint32_t>(samples.size() * 3);
  const std::uint32_t pad = samples.size() % 2;
  std::string out;
  out.reserve(data + 45);
  out += "RIFF";
  // The 36 counts the header bytes after this field. Three samples give 9 data bytes and 1 pad
  // byte, so 46 is written here but 9 as the data size, which leaves the pad out.
  put_u32(out, 36 + data + pad);
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, 1);
  put_u16(out, 1);
  put_u32(out, rate);
  put_u32(out, rate * 3);
  put_u16(out, 3);
  put_u16(out, 24);
  out += "data";
  put_u32(out, data);
  for (const float sample : samples) {
    const double scaled = std::round(static_cast<double>(sample) * 8388608.0);
    // NaN is caught first because clamp would let it through to an undefined cast. A sample of 1.0
    // scales to 8388608 and is clamped to 8388607.
    const auto value = std::isnan(scaled)
                           ? 0
                           : static_cast<std::int32_t>(std::clamp(scaled, -8388608.0, 8388607.0));
    for (int shift = 0; shift < 24; shift += 8) out.push_back(static_cast<char>(value >> shift));
  }
  if (pad != 0) out.push_back('\0');
  return out;
}

}  // namespace dubdesk
