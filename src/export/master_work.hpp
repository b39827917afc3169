#pragma once
// The files of one master render: the work mix it reads and the work master it writes.
#include <filesystem>

#include "export/delivery_profile.hpp"

namespace dubdesk {

struct MasterWork {
  std::filesystem::path mix;     // input
  std::filesystem::path master;  // output, a 48 kHz 32-bit float WAV
  std::filesystem::path tool;    // the FFmpeg tool
  DeliveryProfile profile;
};

}  // namespace dubdesk
