#pragma once
// Numbers in the texts the tool prints, read whole: the entire text must be the number.
#include <cstdint>
#include <optional>
#include <string_view>

namespace dubdesk {

// A decimal floating-point number: an optional sign, digits with an optional point and
// exponent, or "inf", "infinity" and "nan" in any case. Too large a magnitude gives an
// infinity and too small a zero, as the nearest double.
std::optional<double> read_float(std::string_view text);

// Decimal digits with an optional "+", within 0 … 4294967295.
std::optional<std::uint32_t> read_u32(std::string_view text);

}  // namespace dubdesk
