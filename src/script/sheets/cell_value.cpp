/*
 * Renders a typed spreadsheet cell as the text shown in the grid. cell_text visits the variant
 * with TextOf, which sends plain numbers and date-times to their own formatters.
 */
#include "script/sheets/cell_value.hpp"

#include <cmath>
#include <cstdio>

#include "core/json/number.hpp"

namespace dubdesk {
namespace {

std::string number_text(double value) {
  // The bound keeps the cast within 64 bits; 3.0 gives "3", while 2.5, infinities and NaN go to
  // plain_number_text.
  if (std::isfinite(value) && std::fabs(value) < 1e15 && std::trunc(value) == value) {
    return std::to_string(static_cast<std::int64_t>(value));
  }
  return plain_number_text(value);
}

std::string time_of_day_text(double serial) {
  // The whole days are dropped: 1.5 leaves 0.5, which is 43,200,000 ms and gives "12:00:00.000".
  const double fraction = serial - std::trunc(serial);
  double rounded = std::round(fraction * 86'400'000.0);
  if (!(rounded > 0)) rounded = 0;  // negative and NaN alike
  const auto ms = static_cast<std::uint64_t>(rounded);
  char text[32];
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%03llu",
                static_cast<unsigned long long>(ms / 3'600'000),
                static_cast<unsigned long long>(ms / 60'000 % 60),
                static_cast<unsigned long long>(ms / 1000 % 60),
                static_cast<unsigned long long>(ms % 1000));
  return text;
}

// There is one overload for each alternative of CellValue, so a bool or an integer is matched
// exactly and not converted to another type.
struct TextOf {
  std::string operator()(EmptyCell) const { return {}; }
  std::string operator()(ErrorCell) const { return {}; }
  std::string operator()(std::int64_t value) const { return std::to_string(value); }
  std::string operator()(double value) const { return number_text(value); }
  std::string operator()(const std::string& value) const { return value; }
  std::string operator()(bool value) const { return value ? "true" : "false"; }
  std::string operator()(DateTimeCell value) const { return time_of_day_text(value.serial); }
};

}  // namespace

std::string cell_text(const CellValue& value) { return std::visit(TextOf{}, value); }

}  // namespace dubdesk
