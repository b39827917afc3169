#pragma once
// Loudness measurement through the FFmpeg tool, shared by every part of the program that
// measures audio. Loudness values are LUFS.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace dubdesk {

// The integrated loudness of the file; none when the run fails or gives no valid value. A
// WAV file shorter than 3 seconds that gives none is measured again looped to 3 seconds.
std::optional<double> measure_lufs(const std::filesystem::path& tool,
                                   const std::filesystem::path& file);

// How often a WAV file of `seconds` is looped to be measured again: ceil(3 / seconds) for a
// length above 0 and below 3 seconds (at most 4294967295), none otherwise.
std::optional<std::uint32_t> loop_count(double seconds);

// The number of the last line of the text that reads "<key>=<number>" (the number
// trimmed); lines whose number does not read are passed over. Reads the per-frame lines of
// the tool's "ametadata=print" filter ("lavfi.r128.I", "lavfi.r128.true_peak", …).
std::optional<double> metadata_value(std::string_view text, std::string_view key);

}  // namespace dubdesk
