#pragma once
// Loudness by delivery profile: a file measured the way its profile is judged, and the
// limiter pass of a master render. Loudness values are LUFS, levels dB.
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "export/delivery_profile.hpp"
#include "export/master_work.hpp"

namespace dubdesk {

// profile_level of the file's figures; none when it cannot be measured. Never fails.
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

}  // namespace dubdesk
