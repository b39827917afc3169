#pragma once
// The tool's raw sample output as 32-bit floats.
#include <functional>
#include <span>

#include "core/wav/pipe_fill.hpp"

namespace dubdesk {

// Reads through a 64 KiB buffer to the end of the stream, or to its first failed read
// (an interrupted one is retried), and gives the samples in the machine's byte order in
// pieces of whole samples; a last piece of fewer than four bytes is dropped.
void read_floats(ByteReader& input, const std::function<void(std::span<const float>)>& take);

}  // namespace dubdesk
