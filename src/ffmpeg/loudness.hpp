#pragma once
// Loudness measurement and true-peak limiting through the FFmpeg tool, shared by every
// part of the program that measures or limits audio. Loudness values are LUFS, levels dB.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "export/delivery_profile.hpp"
#include "export/master_work.hpp"

namespace dubdesk {

// The EBU R 128 meter filter that prints its summary and no per-frame log.
std::string_view loudness_meter_filter();

// The integrated loudness of the file; none when the run fails or gives no valid value. A
// WAV file shorter than 3 seconds that gives none is measured again looped to 3 seconds.
std::optional<double> measure_lufs(const std::filesystem::path& tool,
                                   const std::filesystem::path& file);

// How often a WAV file of `seconds` is looped to be measured again: ceil(3 / seconds) for a
// length above 0 and below 3 seconds (at most 4294967295), none otherwise.
std::optional<std::uint32_t> loop_count(double seconds);

// RMS: the RMS level of decode_audio_f32; LUFS and none: measure_lufs. Never fails.
std::optional<double> measure_for_profile(const std::filesystem::path& tool, MeasureKind kind,
                                          const std::filesystem::path& file);

// The filter of the limiter pass: "anull" for a profile measured by nothing, else the gain
// (two decimals) and a true-peak limiter at the ceiling (as a linear factor with four
// decimals) run at 192 kHz and brought back to 48 kHz.
std::string limiter_chain(MeasureKind kind, double gain_db, double ceiling_dbtp);

// Renders the work mix through the limiter chain into the work master (48 kHz 32-bit float
// WAV, RF64 where the size needs it, replacing the file) and measures the master for the
// profile. The render's failure is the answer; a failed measurement gives no value.
Result<std::optional<double>> limit_true_peak(const MasterWork& render, double gain_db,
                                              double ceiling_dbtp);

// The number of the last line of the text that reads "<key>=<number>" (the number
// trimmed); lines whose number does not read are passed over. Reads the per-frame lines of
// the tool's "ametadata=print" filter ("lavfi.r128.I", "lavfi.r128.true_peak", …).
std::optional<double> metadata_value(std::string_view text, std::string_view key);

}  // namespace dubdesk
