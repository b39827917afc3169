/*
 * Looks a command name up by picking the bucket for its length and comparing it only with the
 * names in that bucket.
 */
#include "app/command_names.hpp"

#include <vector>

namespace dubdesk {
namespace {

constexpr std::size_t kShortest = 5;
// Name lengths index the table directly, so no name in kCommandNames may be longer than this.
constexpr std::size_t kLongest = 24;

// For each length, the positions of the names of that length.
const std::array<std::vector<std::size_t>, kLongest + 1>& names_by_length() {
  static const auto table = [] {
    std::array<std::vector<std::size_t>, kLongest + 1> by_length;
    for (std::size_t i = 0; i < kCommandNames.size(); ++i) {
      by_length[kCommandNames[i].size()].push_back(i);
    }
    return by_length;
  }();
  return table;
}

}  // namespace

std::optional<std::size_t> command_index(std::string_view name) {
  // Bounds the length before it is used as an index below; an empty name also ends here.
  if (name.size() < kShortest || name.size() > kLongest) return std::nullopt;
  for (std::size_t i : names_by_length()[name.size()]) {
    if (kCommandNames[i] == name) return i;
  }
  return std::nullopt;
}

}  // namespace dubdesk
