#pragma once
// How many lines a processing job renders at once. Each line's tool runs are mostly
// single-threaded, so a line takes about one processor; its memory is a tool process and
// the decoded take the cut reads.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace dubdesk {

// The memory one line in flight is counted at, beside twice its take's file size.
inline constexpr std::uint64_t kLineToolBytes = 128ULL << 20;

// The processors left idle, rounded to the nearest whole one, at least one; no more lines
// than half the available memory holds at `line_bytes` each, nor more than `lines`.
std::size_t line_workers_for(std::optional<double> idle, std::optional<std::uint64_t> memory,
                             std::uint64_t line_bytes, std::size_t lines);

// The rule above on the machine as it is now, for takes of at most `largest_take` bytes.
std::size_t line_workers(std::size_t lines, std::uint64_t largest_take);

}  // namespace dubdesk
