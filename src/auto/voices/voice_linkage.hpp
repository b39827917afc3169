#pragma once
// Average-linkage agglomerative clustering by the nearest-neighbour chain.
#include <cstddef>
#include <utility>
#include <vector>

namespace dubdesk {

struct ClusterMerge {
  std::size_t kept = 0;    // the cluster that goes on under its number
  float distance = 0;
  std::size_t joined = 0;  // the cluster that stops being live
  bool operator==(const ClusterMerge&) const = default;
};

// The condensed distances of n items: the pair (i, j), i < j, at i·(2n − i − 1)/2 + (j − i − 1).
class DistanceTable {
 public:
  explicit DistanceTable(std::size_t n) : d_(n < 2 ? 0 : n * (n - 1) / 2), row_(n) {
    // row_[i] + j is the pair's place; it wraps below zero for j = i + 1 when i = 0 and
    // comes back by the unsigned addition.
    for (std::size_t i = 0; i < n; ++i) row_[i] = i * (2 * n - i - 1) / 2 - i - 1;
  }
  std::size_t size() const { return row_.size(); }
  float& at(std::size_t i, std::size_t j) { return i < j ? d_[row_[i] + j] : d_[row_[j] + i]; }

 private:
  std::vector<float> d_;
  std::vector<std::size_t> row_;
};

// The n − 1 merges in the order the chain makes them, the table overwritten as clusters join:
// the chain starts at the lowest live cluster; its top's nearest live cluster is found in
// number order (a strictly smaller distance wins, an equal one goes to the cluster below the
// top); when that is the cluster below the top the two merge under the top's number.
std::vector<ClusterMerge> average_linkage(DistanceTable& distances);

}  // namespace dubdesk
