// The gain fit against stand-in limiter passes whose level is a known function of the gain.
#include "export/master_gain.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dubdesk {
namespace {

// Each case fixes the whole sequence of gains tried, not just the answer, since every pass stands
// for a full run of the limiter.
TEST(MasterGain, FitsTheGainThroughLimiterPasses) {
  const DeliveryProfile stream{.id = "stream", .measure = MeasureKind::Lufs, .target = -14};
  const DeliveryProfile edit{.id = "edit", .measure = MeasureKind::None};
  const AppError failed = error_new(ErrorCode::FfmpegFailed).with_detail("limiter");
  using Level = std::function<std::optional<double>(double)>;
  struct Case {
    std::string name;
    DeliveryProfile profile;
    std::optional<double> mix_level;
    Level level;               // what a pass at the gain measures
    // Compared with the number of gains recorded so far, which is at least 1 by then, so 0 never
    // matches.
    std::size_t fail_at = 0;   // the pass (from 1) that fails; 0 for none
    std::vector<double> gains;  // of every pass, in order
    std::variant<double, AppError> answer;
  };
  const std::vector<double> stuck_at_30(9, 30.0);
  // The first gain is target minus mix level, -14 + 24 = 10, held to at most 30. The level then
  // missing is added to the gain, divided by the slope of the last two passes if that is below 1.
  // With 0.5 * g - 20, gain 10 gives -15, so 11 follows; that gives -14.5, and 0.5 / 0.5 leads to
  // 12. At slope 2 the correction is not divided, so the gain swings between 10 and 16 until the
  // ninth pass. An unmeasurable level ends the fit at the gain just tried.
  const std::vector<Case> cases = {
      {"on target at the first pass", stream, -24, [](double g) { return -24 + g; }, 0, {10}, 10.0},
      {"40 LU below starts at +30 and stays there", stream, -54, [](double g) { return -54 + g; }, 0,
       stuck_at_30, 30.0},
      {"a silent mix starts at 0 and ends after one pass", stream, std::nullopt,
       [](double) { return std::nullopt; }, 0, {0}, 0.0},
      {"0.05 LU under the target ends at once", stream, -24, [](double) { return -14.05; }, 0, {10}, 10.0},
      {"a slope of 0.5 divides the correction", stream, -24, [](double g) { return 0.5 * g - 20; }, 0,
       {10, 11, 12}, 12.0},
      {"a slope of 2 corrects by 1, and the ninth pass is kept", stream, -24,
       [](double g) { return 2 * g - 40; }, 0, {10, 16, 10, 16, 10, 16, 10, 16, 10}, 10.0},
      {"a level no pass obtains ends the fit", stream, -24,
       [](double g) { return g < 12 ? std::optional(-20.0) : std::nullopt; }, 0, {10, 16}, 16.0},
      {"measured by nothing: one pass at 0", edit, -24, [](double g) { return -24 + g; }, 0, {0}, 0.0},
      {"the first pass fails", stream, -24, [](double g) { return -30 + g; }, 1, {10}, failed},
      {"a later pass fails", stream, -24, [](double g) { return 0.5 * g - 20; }, 3, {10, 11, 12}, failed},
      {"the pass of a profile measured by nothing fails", edit, std::nullopt, [](double) { return 0.0; }, 1,
       {0}, failed},
  };
  for (const Case& c : cases) {
    std::vector<double> gains;
    const LimiterPass pass = [&](double gain) -> Result<std::optional<double>> {
      // Recorded before the failure is decided, so a failing pass appears in the list too.
      gains.push_back(gain);
      if (gains.size() == c.fail_at) return Unexpected(failed);
      return c.level(gain);
    };
    const auto fitted = fit_gain(c.profile, c.mix_level, pass);
    EXPECT_EQ(gains, c.gains) << c.name;
    if (const auto* error = std::get_if<AppError>(&c.answer)) {
      ASSERT_FALSE(fitted) << c.name;
      // The pass's own error comes back unchanged, with no fallback to an earlier gain that had
      // worked.
      EXPECT_EQ(fitted.error(), *error) << c.name;
    } else {
      ASSERT_TRUE(fitted) << c.name << ": " << error_text(fitted.error());
      EXPECT_EQ(*fitted, std::get<double>(c.answer)) << c.name;
    }
  }
}

}  // namespace
}  // namespace dubdesk
