/*
 * Splits take file names into line id and number, and drops table entries whose file is gone.
 */
#include "takes/take_files.hpp"

#include <system_error>

#include "takes/line_lookup.hpp"

namespace dubdesk {

std::optional<TakeName> parse_take_name(std::string_view name) {
  constexpr std::string_view kExtension = ".wav";
  if (name.size() < kExtension.size() || !name.ends_with(kExtension)) return std::nullopt;
  const std::string_view stem = name.substr(0, name.size() - kExtension.size());
  // The last "-t" counts, so "a-t1-t2.wav" is take 2 of the line "a-t1".
  const std::size_t cut = stem.rfind("-t");
  if (cut == std::string_view::npos) return std::nullopt;
  const std::string_view line = stem.substr(0, cut);
  const std::string_view digits = stem.substr(cut + 2);
  if (!is_line_id(line)) return std::nullopt;
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  std::uint32_t number = 0;
  // Six digits at most keep the number below 1000000, so it cannot overflow; "a-t007.wav" gives 7.
  for (const char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint32_t>(ch - '0');
  }
  return TakeName{line, number};
}

void keep_existing_files(std::map<std::string, std::string>& files,
                         const std::filesystem::path& folder) {
  std::erase_if(files, [&folder](const auto& entry) {
    // With an error code the test does not throw; a failed lookup drops the entry.
    std::error_code ec;
    return !std::filesystem::is_regular_file(folder / entry.second, ec);
  });
}

}  // namespace dubdesk
