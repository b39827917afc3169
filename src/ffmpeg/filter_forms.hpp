#pragma once
// The filters whose spelling differs between the tools the program meets. The texts are
// built in their current form; a tool that lacks the newer options (FFmpeg 5.1) gets the
// older form instead, chosen once per tool by asking it for the filter's options.
#include <filesystem>

#include "ffmpeg/filter_graph.hpp"

namespace dubdesk {

struct FilterForms {
  bool dynamic_eq_cut_above = true;  // adynamicequalizer has mode=cutabove
  bool fir_ir_norm = true;           // afir has irnorm
  bool operator==(const FilterForms&) const = default;
};

// The forms of the newest tool, as the processing texts are written.
inline constexpr FilterForms kCurrentFilterForms{};

// The forms the tool takes, asked once per tool path and kept for the process.
FilterForms probe_filter_forms(const std::filesystem::path& tool);

// The EBU R 128 meter that prints its summary and no per-frame log.
Filter loudness_meter_filter();

// A dynamic equaliser that cuts the target band by up to `range_db` while the detected band
// is above `threshold` (linear), at ratio 4.
struct BandCut {
  double detect_hz = 0;
  double detect_q = 0;
  double target_hz = 0;
  double target_q = 0;
  double threshold = 0;
  double attack_ms = 0;
  double release_ms = 0;
  double range_db = 0;
  bool low_shelf = false;  // the target is a low shelf rather than a band
};
Filter band_cut_filter(const BandCut& cut, const FilterForms& forms);

// The option of "afir" that scales the response to unit energy where the tool has it, and
// the option that leaves the response as it stands where it does not.
Filter& fir_energy_norm(Filter& afir, const FilterForms& forms);

}  // namespace dubdesk
