// The text each kind of spreadsheet cell value shows in the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "script/sheets/cell_value.hpp"

namespace dubdesk {
namespace {

// Compares the shown text of numbers, dates, booleans, errors and empty cells; numbers come out
// without an exponent, and errors as empty text.
TEST(CellText, EveryKindOfValue) {
  struct Case {
    CellValue value;
    std::string text;
  };
  // A date shows only its fraction of a day, rounded to milliseconds: 45000.75 gives 0.75 * 24 =
  // 18 hours. Rounding may reach 24:00:00.000, and a negative value gives zero. 0.0000005787 of a
  // day is 0.04999968 seconds, hence .050.
  const std::vector<Case> cases = {
      {std::int64_t{-42}, "-42"},
      {2.0, "2"},
      {-0.0, "0"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {1e15, "1000000000000000"},
      {1e20, "100000000000000000000"},
      {2.5e-7, "0.00000025"},
      {std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::string("2024-01-02T03:04:05"), "2024-01-02T03:04:05"},
      {true, "true"},
      {false, "false"},
      {DateTimeCell{45000.75}, "18:00:00.000"},
      {DateTimeCell{0.5}, "12:00:00.000"},
      {DateTimeCell{1.0}, "00:00:00.000"},
      {DateTimeCell{0.999999999}, "24:00:00.000"},
      {DateTimeCell{-0.25}, "00:00:00.000"},
      {DateTimeCell{0.0000005787}, "00:00:00.050"},
      {ErrorCell{}, ""},
      {EmptyCell{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cell_text(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace dubdesk
