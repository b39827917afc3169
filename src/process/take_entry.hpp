#pragma once
// The analyses of a run by take file name: breath ranges and tone gains.
#include <map>
#include <span>
#include <string>
#include <vector>

namespace dubdesk {

// The take's entry of the map, or none.
template <class T>
std::span<const T> take_entry(const std::map<std::string, std::vector<T>>& map,
                              const std::string& take) {
  const auto found = map.find(take);
  return found == map.end() ? std::span<const T>() : std::span<const T>(found->second);
}

}  // namespace dubdesk
