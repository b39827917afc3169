#pragma once
// The spelling of the filters whose options changed after FFmpeg 5.1. The texts are built
// in their current form; a tool that lacks the newer options gets the 5.1 form instead,
// chosen once per tool by asking it for the filter's options.
#include <filesystem>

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

}  // namespace dubdesk
