#pragma once
// The subtitle files that lie beside a film under its name.
#include <array>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

namespace dubdesk {

inline constexpr std::array<std::string_view, 4> kSidecarExtensions = {"srt", "vtt", "ass",
                                                                       "ssa"};
inline constexpr std::size_t kMaxSidecarScripts = 16;

// The subtitle files beside the film named like it ("<stem>.<anything>.srt" or
// "<stem>.srt", compared without case), sorted by name, at most 16.
std::vector<std::filesystem::path> sidecar_scripts(const std::filesystem::path& film);

}  // namespace dubdesk
