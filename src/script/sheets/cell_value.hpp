#pragma once
// Typed spreadsheet cell values and their text in the preview grid.
#include <cstdint>
#include <string>
#include <variant>

namespace dubdesk {

struct EmptyCell {};
struct ErrorCell {};
// A serial day number with the time of day as its fraction.
struct DateTimeCell {
  double serial = 0;
};

// Integers, numbers, texts (ISO date-time and duration texts among them) and booleans.
using CellValue =
    std::variant<EmptyCell, std::int64_t, double, std::string, bool, DateTimeCell, ErrorCell>;

// Numbers in plain decimal notation (whole ones below 10^15 as integers), date-times as the
// time of day "HH:MM:SS.mmm", booleans "true"/"false", errors and empty cells "".
std::string cell_text(const CellValue& value);

}  // namespace dubdesk
