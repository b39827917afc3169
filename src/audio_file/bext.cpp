/*
 * Builds the head of a broadcast-wave file as one byte string, appended front to back. Integers go
 * out low byte first whatever the host's order, and text fields have fixed widths, so each later
 * field lands at its fixed offset.
 */
#include "audio_file/bext.hpp"

#include <algorithm>

namespace dubdesk {

namespace {

constexpr std::uint32_t kBextBytes = 602;
constexpr std::uint32_t kFmtBytes = 16;

void put_u16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// The text cut to the field's width and padded with NUL bytes.
void put_field(std::string& out, std::string_view text, std::size_t width) {
  // Text that fills the width gets no terminating NUL.
  const auto kept = text.substr(0, std::min(text.size(), width));
  out += kept;
  out.append(width - kept.size(), '\0');
}

}  // namespace

std::string bwf24_head(std::uint32_t rate, std::uint32_t data_bytes, const BextFields& bext) {
  std::string out;
  const std::uint32_t padded = data_bytes + (data_bytes & 1u);
  out += "RIFF";
  // Counts all that follows this field: 646 bytes of head plus the padded data. For 3 data bytes
  // that is 650, while the data chunk's own size stays 3.
  put_u32(out, 4 + (8 + kFmtBytes) + (8 + kBextBytes) + 8 + padded);
  out += "WAVE";
  out += "fmt ";
  put_u32(out, kFmtBytes);
  put_u16(out, 1);  // PCM
  put_u16(out, 1);  // one channel
  put_u32(out, rate);
  put_u32(out, rate * 3);
  put_u16(out, 3);
  put_u16(out, 24);
  out += "bext";
  put_u32(out, kBextBytes);
  put_field(out, bext.description, 256);
  put_field(out, bext.originator, 32);
  put_field(out, bext.originator_reference, 32);
  put_field(out, bext.date, 10);
  put_field(out, bext.time, 8);
  // The 64-bit sample count is stored as two words, low one first.
  put_u32(out, static_cast<std::uint32_t>(bext.time_reference & 0xffffffffu));
  put_u32(out, static_cast<std::uint32_t>(bext.time_reference >> 32));
  put_u16(out, 1);             // version
  out.append(64 + 190, '\0');  // UMID, loudness fields and reserved bytes
  out += "data";
  put_u32(out, data_bytes);
  return out;
}

}  // namespace dubdesk
