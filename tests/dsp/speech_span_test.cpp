/*
 * Checks where speech is found in a take and the level threshold that decides it. Takes are
 * synthesised from a JSON table of segments and passed to find_speech, whose threshold and span
 * must meet the table's figures. The threshold and block size rules are then tested directly on
 * small inputs.
 */
#include "dsp/speech_span.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "core/json/json.hpp"

namespace dubdesk {
namespace {

// The take a case describes (see the table's "about").
std::vector<float> case_take(const Json& c) {
  const double rate = c.at("rate").get<double>();
  std::vector<float> samples;
  for (const Json& segment : c.at("segments")) {
    const auto count = static_cast<std::size_t>(std::lround(segment.at("ms").get<double>() * rate / 1000));
    const double amplitude = segment.value("amplitude", 0.0);
    const double hz = segment.value("hz", 0.0);
    for (std::size_t k = 0; k < count; ++k) {
      // Time runs from the start of the take, not of the segment, so a tone continued in the next
      // segment keeps its phase.
      const double t = static_cast<double>(samples.size());
      samples.push_back(static_cast<float>(
          hz > 0 ? amplitude * std::sin(2 * std::numbers::pi * hz * t / rate) : amplitude));
    }
  }
  return samples;
}

// The page finds spans in the same table.
TEST(SpeechSpan, MeetsTheSharedCases) {
  // Found from this source file's own path, two folders up, so the working directory does not
  // matter when that path is absolute.
  std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" /
                   "speech_span_cases.json");
  ASSERT_TRUE(in) << "speech_span_cases.json";
  const Json table = Json::parse(in);
  ASSERT_FALSE(table.at("cases").empty());
  for (const Json& c : table.at("cases")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    const SpeechFinding found = find_speech(case_take(c), c.at("rate").get<std::uint32_t>());
    EXPECT_NEAR(found.threshold, c.at("threshold").get<double>(), c.value("near", 1e-6));
    if (c.at("span").is_null()) {
      EXPECT_FALSE(found.span);
    } else {
      ASSERT_TRUE(found.span);
      EXPECT_NEAR(found.span->start, c.at("span").at("start").get<double>(), 1e-9);
      EXPECT_NEAR(found.span->end, c.at("span").at("end").get<double>(), 1e-9);
    }
  }
}

TEST(SpeechSpan, ThresholdOfLevelLists) {
  // The threshold lies 25 dB under the chosen level but not below -65: -10 gives -35, while -50
  // would give -75 and is raised.
  EXPECT_EQ(speech_threshold(std::vector<double>{-10, -20, -30}), -35);
  EXPECT_EQ(speech_threshold(std::vector<double>{-50, -60}), -65);
  EXPECT_EQ(speech_threshold(std::vector<double>{}), -65);
  // 100 levels: the sixth loudest sets the threshold.
  std::vector<double> hundred;
  for (int k = 0; k < 100; ++k) hundred.push_back(-k);
  // The five loudest, 0 to -4, are passed over; -5 less 25 is -30.
  EXPECT_EQ(speech_threshold(hundred), -30);
  EXPECT_EQ(speech_block_size(48000), 480U);
  EXPECT_EQ(speech_block_size(44100), 441U);
  EXPECT_EQ(speech_block_size(22050), 221U);  // 220.5 rounds up
}

}  // namespace
}  // namespace dubdesk
