#pragma once
// One process-wide counter numbers the work folders of processing contexts, so names made
// by concurrent runs never collide.
#include <cstdint>

namespace dubdesk {

// The counter's next value, from 0.
std::uint64_t next_folder_number();

}  // namespace dubdesk
