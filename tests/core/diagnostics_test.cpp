// The diagnostics log: each line on standard error, and through the forward while one is set.
#include "core/diagnostics.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/captured_diagnostics.hpp"

namespace dubdesk {
namespace {

TEST(Diagnostics, ALineGoesToStandardErrorAndToTheForward) {
  std::vector<std::string> forwarded;
  ::testing::internal::CaptureStderr();
  {
    // The forward lasts as long as log does. Its lines are copied out before the block ends, and
    // the error logged after the block reaches standard error alone.
    testing::CapturedDiagnostics log;
    diagnostics("dubdesk::shell")->error("the event {} was dropped", "job");
    diagnostics("dubdesk::import")->warn("kept going");
    forwarded = log.lines();
  }
  diagnostics("dubdesk::shell")->error("after the forward");
  const std::string errors = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(forwarded, (std::vector<std::string>{"dubdesk::shell error: the event job was dropped",
                                                 "dubdesk::import warning: kept going"}));
  // The time of each line varies, so its stamp is replaced with a fixed one; a line without a
  // stamp of this form would still fail the comparison.
  const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
  const std::vector<std::string> lines = {"dubdesk::shell error: the event job was dropped\n",
                                          "dubdesk::import warning: kept going\n",
                                          "dubdesk::shell error: after the forward\n"};
  std::string expected;
  for (const auto& line : lines) expected += "2000-01-01 00:00:00.000 " + line;
  EXPECT_EQ(std::regex_replace(errors, stamped, "2000-01-01 00:00:00.000 "), expected);
}

TEST(Diagnostics, ANewForwardReplacesTheOldOne) {
  std::vector<std::string> first;
  // The forward writes into first by reference. The one below replaces it, and when that ends the
  // old one does not come back, so "three" is not added to first.
  forward_diagnostics([&](std::string_view line) { first.emplace_back(line); });
  diagnostics("dubdesk::app")->error("one");
  {
    testing::CapturedDiagnostics second;
    diagnostics("dubdesk::app")->error("two");
    EXPECT_EQ(second.lines(), std::vector<std::string>{"dubdesk::app error: two"});
  }
  diagnostics("dubdesk::app")->error("three");
  EXPECT_EQ(first, std::vector<std::string>{"dubdesk::app error: one"});
  // Asking twice for one name gives the same logger.
  EXPECT_EQ(diagnostics("dubdesk::app"), diagnostics("dubdesk::app"));
}

}  // namespace
}  // namespace dubdesk
