#pragma once
// Runs of a predicate over indices: the stretches where it holds without a break.
#include <cstddef>
#include <vector>

namespace dubdesk {

struct IndexRun {
  std::size_t first = 0;
  std::size_t end = 0;  // one past the last index
  std::size_t length() const { return end - first; }
  bool operator==(const IndexRun&) const = default;
};

// The maximal runs of consecutive indices of [0, n) where `holds(index)` is true, in order;
// each index is asked once.
template <class Predicate>
std::vector<IndexRun> runs_where(std::size_t n, Predicate holds) {
  std::vector<IndexRun> runs;
  bool open = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!holds(i)) {
      open = false;
    } else if (open) {
      runs.back().end = i + 1;
    } else {
      runs.push_back({i, i + 1});
      open = true;
    }
  }
  return runs;
}

}  // namespace dubdesk
