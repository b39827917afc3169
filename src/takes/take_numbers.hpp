#pragma once
// The take numbers a project uses, by line: those of the files in its takes folder and its
// "trash" subfolder and of the names in the session's take table. Built from one listing,
// so numbering many new takes costs one pass over the folders, not one per take.
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace dubdesk {

class TakeNumbers {
 public:
  // Folders or entries that cannot be read are passed over; a table that is no object
  // adds nothing.
  TakeNumbers(const std::filesystem::path& takes, const Json& table);

  // The lowest number from 1 up that the line (its id compared without regard to ASCII
  // case) does not use, from now on used.
  std::uint32_t take(std::string_view line);

 private:
  void add(std::string_view name);
  std::map<std::string, std::set<std::uint32_t>, std::less<>> used_;  // by lower-case line
};

}  // namespace dubdesk
