#pragma once
// Broadcast-wave files: mono 24-bit PCM with a "bext" chunk in the 602-byte layout of
// version 1 (description, originator, its reference, date, time, time reference; the UMID,
// the loudness fields and the coding history left empty).
#include <cstdint>
#include <string>
#include <string_view>

namespace dubdesk {

struct BextFields {
  std::string description;           // at most 256 bytes are kept
  std::string originator;            // at most 32
  std::string originator_reference;  // at most 32
  std::string date;                  // "yyyy-mm-dd", 10 bytes
  std::string time;                  // "hh:mm:ss", 8 bytes
  std::uint64_t time_reference = 0;  // samples since timecode zero
};

// Everything of the file before its samples: the RIFF form, "fmt ", "bext" and the data
// chunk's header, sized for `data_bytes` of samples (a pad byte follows odd data).
std::string bwf24_head(std::uint32_t rate, std::uint32_t data_bytes, const BextFields& bext);

}  // namespace dubdesk
