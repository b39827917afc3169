#include "auto/voices/voice_linkage.hpp"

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
  std::vector<bool> live(n, true);
  std::vector<std::size_t> sizes(n, 1);
  std::vector<std::size_t> chain;
  std::size_t lowest = 0;  // no live cluster below it
  while (merges.size() < n - 1) {
    if (chain.empty()) {
      while (!live[lowest]) ++lowest;
      chain.push_back(lowest);
    }
    const std::size_t top = chain.back();
    const std::size_t below = chain.size() >= 2 ? chain[chain.size() - 2] : kNone;
    std::size_t nearest = kNone;
    float nearest_distance = 0;
    for (std::size_t c = 0; c < n; ++c) {
      if (!live[c] || c == top) continue;
      const float d = distances.at(top, c);
      if (nearest == kNone || d < nearest_distance || (d == nearest_distance && c == below)) {
        nearest = c;
        nearest_distance = d;
      }
    }
    if (nearest != below) {
      chain.push_back(nearest);
      continue;
    }
    const std::size_t other = below;
    chain.resize(chain.size() - 2);
    merges.push_back({top, nearest_distance, other});
    const float a = static_cast<float>(sizes[top]);
    const float b = static_cast<float>(sizes[other]);
    live[other] = false;
    for (std::size_t c = 0; c < n; ++c) {
      if (!live[c] || c == top) continue;
      distances.at(top, c) = (a * distances.at(top, c) + b * distances.at(other, c)) / (a + b);
    }
    sizes[top] += sizes[other];
  }
  return merges;
}

}  // namespace dubdesk
