/*
 * Grows a chain in which each cluster is followed by its nearest live neighbour, until the last
 * two are nearest to each other, and then merges them. The live list, the sizes and the distance
 * table are updated together at a merge, and the rest of the chain is kept for the next round.
 */
#include "auto/voices/voice_linkage.hpp"

#include <algorithm>
#include <limits>

namespace dubdesk {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

}  // namespace

std::vector<ClusterMerge> average_linkage(DistanceTable& distances) {
  const std::size_t n = distances.size();
  std::vector<ClusterMerge> merges;
  if (n < 2) return merges;
  merges.reserve(n - 1);
  std::vector<std::size_t> live(n);  // the live clusters' numbers, ascending
  for (std::size_t i = 0; i < n; ++i) live[i] = i;
  std::vector<std::size_t> sizes(n, 1);
  std::vector<std::size_t> chain;
  while (merges.size() < n - 1) {
    if (chain.empty()) chain.push_back(live.front());
    const std::size_t top = chain.back();
    const std::size_t below = chain.size() >= 2 ? chain[chain.size() - 2] : kNone;
    std::size_t nearest = kNone;
    float nearest_distance = 0;
    for (const std::size_t c : live) {
      if (c == top) continue;
      const float d = distances.at(top, c);
      // Without the preference for the cluster below, equal distances could lead the chain on
      // round a ring of clusters and it would never close.
      if (nearest == kNone || d < nearest_distance || (d == nearest_distance && c == below)) {
        nearest = c;
        nearest_distance = d;
      }
    }
    // A chain of one has kNone below it, and a live neighbour always exists here, so such a chain
    // grows instead of merging.
    if (nearest != below) {
      chain.push_back(nearest);
      continue;
    }
    const std::size_t other = below;
    chain.resize(chain.size() - 2);
    merges.push_back({top, nearest_distance, other});
    const float a = static_cast<float>(sizes[top]);
    const float b = static_cast<float>(sizes[other]);
    // The binary search relies on live staying ascending, which erasing preserves.
    live.erase(std::lower_bound(live.begin(), live.end(), other));
    for (const std::size_t c : live) {
      if (c == top) continue;
      // The mean is weighted by cluster size: sizes 2 and 1 at distances 0.3 and 0.6 give (2 · 0.3
      // + 1 · 0.6) / 3 = 0.4.
      distances.at(top, c) = (a * distances.at(top, c) + b * distances.at(other, c)) / (a + b);
    }
    sizes[top] += sizes[other];
  }
  return merges;
}

}  // namespace dubdesk
