// The lookup of the built-in delivery profiles by the exact bytes of their id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/delivery_profile.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

TEST(DeliveryProfiles, ResolveByExactBytes) {
  for (const DeliveryProfile& profile : kDeliveryProfiles) {
    const auto found = delivery_profile(std::string(profile.id));
    ASSERT_TRUE(found) << profile.id;
    // Addresses are compared, so a copy with equal fields would fail: callers get a reference into
    // the table.
    EXPECT_EQ(&found->get(), &profile) << "the built-in record itself, every time";
  }
  EXPECT_EQ(delivery_profile("ebu")->get().spec, "EBU R128 v5 (2023-11)");
  // Padding, other case, a prefix, a longer id and the empty id are all refused. The last entry
  // has four bytes, the fourth a NUL; a comparison that stopped at the NUL would take it for
  // "ebu".
  const std::vector<std::string> refusals = {" ebu", "ebu ", "EBU", "Ebu", "eb", "ebuu", "",
                                             std::string("ebu\0", 4)};
  for (const std::string& id : refusals) {
    const auto refused = delivery_profile(id);
    ASSERT_FALSE(refused) << id;
    EXPECT_EQ(refused.error().code, ErrorCode::RequestInvalid);
    // The detail repeats the refused id unchanged, spaces and NUL included.
    EXPECT_EQ(refused.error().params, Json({{"detail", "unknown delivery profile " + id}}));
  }
}

TEST(DeliveryProfiles, OnlyAcxLimitsNoiseAndIsMeasuredByRmsOnlyEditIsNotMeasured) {
  std::vector<std::string> noise, rms, unmeasured;
  for (const DeliveryProfile& profile : kDeliveryProfiles) {
    if (profile.noise) noise.emplace_back(profile.id);
    if (profile.measure == MeasureKind::Rms) rms.emplace_back(profile.id);
    if (profile.measure == MeasureKind::None) unmeasured.emplace_back(profile.id);
  }
  // The whole list is compared, so a second profile with a noise limit fails here just as a
  // missing one does.
  EXPECT_EQ(noise, std::vector<std::string>{"acx"});
  EXPECT_EQ(rms, std::vector<std::string>{"acx"});
  EXPECT_EQ(unmeasured, std::vector<std::string>{"edit"});
}

}  // namespace
}  // namespace dubdesk
