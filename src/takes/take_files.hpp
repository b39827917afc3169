#pragma once
// Take file names (<line>-t<N>.wav) and the pruning of file tables against a folder.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dubdesk {

struct TakeName {
  std::string_view line;  // a slice of the name
  std::uint32_t number = 0;
};

// The line id and take number of a take file name, or none: the name ends in ".wav" (lower
// case) and is split at its last "-t"; the line id before it is 1 to 16 ASCII letters,
// digits, "-" or "_"; the number after it is 1 to 6 decimal digits.
std::optional<TakeName> parse_take_name(std::string_view name);

// Removes every entry whose value, joined to the folder, is not an existing regular file;
// keeps the others in order.
void keep_existing_files(std::map<std::string, std::string>& files,
                         const std::filesystem::path& folder);

}  // namespace dubdesk
