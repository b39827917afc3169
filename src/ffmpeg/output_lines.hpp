#pragma once
// The tool's text output (its progress channel, frame listings) line by line.
#include <functional>
#include <string_view>

#include "core/wav/pipe_fill.hpp"

namespace dubdesk {

// Reads to the end of the stream, or to its first failed read, and gives each line without
// its "\n" and a "\r" before it; a last line without "\n" counts too. Lines longer than
// 8 KiB are skipped whole, so no line can make the reader hold more.
void read_lines(ByteReader& input, const std::function<void(std::string_view line)>& take);

}  // namespace dubdesk
