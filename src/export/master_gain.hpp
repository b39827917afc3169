#pragma once
// The gain that brings a mix to its profile's target through the true-peak limiter: a
// start from the mix's own level, then limiter passes corrected by the measured slope.
#include <functional>
#include <optional>

#include "core/error.hpp"
#include "export/audio_meter.hpp"
#include "export/delivery_profile.hpp"
#include "export/master_work.hpp"

namespace dubdesk {

// One limiter pass at a gain in dB: the level measured after it (none when none was
// obtained), or its failure.
using LimiterPass = std::function<Result<std::optional<double>>(double gain_db)>;

// Passes from `start` until a level lies within 0.1 of the target or none is obtained,
// each correction (T − L) divided by the slope of the last two passes when it lies in
// 0.2 … 1.5 (else by 1), gains held to −30 … +30. After 8 corrections the 9th pass's gain
// is answered whatever its level. A pass's failure is the answer.
Result<double> refine_gain(double target, double start, const LimiterPass& pass);

// For a profile measured by nothing: one pass at 0 dB. Otherwise refine_gain from the
// target less the mix's level (held to −30 … +30), or from 0 without a level.
Result<double> fit_gain(const DeliveryProfile& profile, std::optional<double> mix_level,
                        const LimiterPass& pass);

// fit_gain of the work mix's level (profile_level of its figures, metered as it was
// rendered) through limit_true_peak at the ceiling; the work master then holds the limited
// mix at the answered gain.
Result<double> fit_master_gain(const MasterWork& work, const AudioFigures& mix, double ceiling_db);
Result<double> refine_master_gain(const MasterWork& work, double start, double ceiling_db);

}  // namespace dubdesk
