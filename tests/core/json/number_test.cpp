/*
 * Checks the two texts of a double, first against a table of exact spellings and then by reading
 * random values back. The JSON form keeps a fraction or an exponent so that the reader returns a
 * float, while the plain form drops a trailing .0 and writes finite values without an exponent.
 * Values that are not finite become null in JSON and a word in the plain form.
 */
#include "core/json/number.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>

#include "core/json/reader.hpp"

namespace dubdesk {
namespace {

struct NumberCase {
  double value;
  const char* json;
  // Null skips the plain check; the rows that use it are so large or small that their digits would
  // run to hundreds of characters.
  const char* plain;
};

TEST(NumberText, JsonAndPlainForms) {
  const double inf = std::numeric_limits<double>::infinity();
  // The rows pin both switches to exponent form: 0.00001 stays decimal but 0.0000099 becomes
  // 9.9e-6, and 9999999999999998.0 stays decimal but 1e16 becomes 1e+16.
  const NumberCase cases[] = {
      {0.0, "0.0", "0"},
      {-0.0, "-0.0", "-0"},
      {12.0, "12.0", "12"},
      {48000.0, "48000.0", "48000"},
      {-6.0, "-6.0", "-6"},
      {0.1, "0.1", "0.1"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {0.00125, "0.00125", "0.00125"},
      {0.00001, "0.00001", "0.00001"},
      {0.0000099, "9.9e-6", "0.0000099"},
      {1e-6, "1e-6", "0.000001"},
      {2.5e-7, "2.5e-7", "0.00000025"},
      {-1.5e-7, "-1.5e-7", "-0.00000015"},
      {1e15, "1000000000000000.0", "1000000000000000"},
      {9999999999999998.0, "9999999999999998.0", "9999999999999998"},
      {1e16, "1e+16", "10000000000000000"},
      {1.5e16, "1.5e+16", "15000000000000000"},
      {1e20, "1e+20", "100000000000000000000"},
      {-2.5e300, "-2.5e+300", nullptr},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308", nullptr},
      {5e-324, "5e-324", nullptr},
      {24000.0 / 1001.0, "23.976023976023978", "23.976023976023978"},
      {static_cast<double>(0.3f), "0.30000001192092896", "0.30000001192092896"},
      {1234.5678, "1234.5678", "1234.5678"},
      {std::nan(""), "null", "NaN"},
      {inf, "null", "inf"},
      {-inf, "null", "-inf"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(json_float_text(c.value), c.json) << c.json;
    if (c.plain) EXPECT_EQ(plain_number_text(c.value), c.plain) << c.plain;
  }
}

// Every finite double survives the trip through its JSON text and reads back as a float.
TEST(NumberText, JsonFormReadsBackExactly) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(20250307);
  for (int i = 0; i < 20000; ++i) {
    // Random bits spread over the whole exponent range and both signs, which a uniform draw from
    // an interval would not.
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    const std::string text = json_float_text(value);
    const auto parsed = json_parse(text);
    ASSERT_TRUE(parsed) << text;
    ASSERT_TRUE(parsed->is_number_float()) << text;
    // Comparing bits also tells -0.0 from 0.0, which == treats as equal.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(parsed->get<double>()),
              std::bit_cast<std::uint64_t>(value))
        << text;
    const std::string plain = plain_number_text(value);
    ASSERT_EQ(plain.find('e'), std::string::npos) << plain;
    ASSERT_EQ(std::strtod(plain.c_str(), nullptr), value) << plain;
  }
}

}  // namespace
}  // namespace dubdesk
