/*
 * Collects the used numbers in one set per lower-cased line id, then gives out the lowest free one
 * and enters it at once, so a number is not given twice.
 */
#include "takes/take_numbers.hpp"

#include <system_error>

#include "core/ascii_case.hpp"
#include "core/files.hpp"
#include "takes/take_files.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
TakeNumbers::TakeNumbers(const fs::path& takes, const Json& table) {
  for (const fs::path& folder : {takes, takes / "trash"}) {
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
      add(file_name_text(entries->path()));
    }
  }
  if (table.is_object()) {
    for (const auto& [key, value] : table.items()) add(key);
  }
}

void TakeNumbers::add(std::string_view name) {
  if (const auto take = parse_take_name(name)) used_[ascii_lower(take->line)].insert(take->number);
}

std::uint32_t TakeNumbers::take(std::string_view line) {
  std::set<std::uint32_t>& numbers = used_[ascii_lower(line)];
  std::uint32_t next = 1;
  // The set is sorted, so the walk stops at the first gap: with 1, 2 and 4 used, next becomes 3. A
  // take 0 is passed over.
  for (auto it = numbers.lower_bound(1); it != numbers.end() && *it == next; ++it) ++next;
  numbers.insert(next);
  return next;
}

}  // namespace dubdesk
