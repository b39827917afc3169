// Redaction never fails, gives the same text twice, and no spelling of the home folder
// survives it.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "telemetry/scrub.hpp"

// Scrubs the input twice with the same home folders, then searches the result for each of them
// without regard to case. It traps if the two results differ or a home folder is found.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dubdesk;
  // Built at the first input and reused for later ones.
  static const auto homes = home_paths_from("/home/editor", "C:\\Users\\Editor");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string once = scrub(homes, text);
  if (scrub(homes, text) != once) __builtin_trap();
  std::string folded = once;
  // Taking unsigned char matters, since tolower is undefined for negative values other than EOF.
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& home : homes) {
    std::string lower = home;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (folded.find(lower) != std::string::npos) __builtin_trap();
  }
  return 0;
}
