/*
 * Maps progress within one stage to progress of the whole run, using fixed weights scaled to the
 * stages that will run. Halfway through "asr" gives 0.08 + 0.31 = 0.39 with translation, and 0.39
 * / 0.85, about 0.46, without.
 */
#include "auto/stage_progress.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace dubdesk {
namespace {

struct Stage {
  std::string_view name;
  double weight;
};

constexpr std::array<Stage, 5> kStages = {{
    {"audio", 0.05},
    {"vad", 0.03},
    {"asr", 0.62},
    {"diarize", 0.15},
    {"translate", 0.15},
}};

}  // namespace

void auto_stage_progress(const ProgressSink& reporter, bool translate, std::string_view stage,
                         double fraction) {
  double total = 0.0;
  for (const Stage& row : kStages) {
    if (translate || row.name != "translate") total += row.weight;
  }
  double before = 0.0;
  double weight = 0.0;
  for (const Stage& row : kStages) {
    if (row.name == stage) {
      weight = row.weight;
      break;
    }
    before += row.weight;
  }
  // NaN fails both comparisons of the clamp and would stay NaN: it counts as no progress.
  const double own = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  // The cap matters for "translate" reported with translation off, where the quotient would pass
  // 1.
  reporter(stage, std::min((before + own * weight) / total, 1.0));
}

}  // namespace dubdesk
