#pragma once
// Numbers in filter texts: rounded half up to a number of decimals, then written in the
// shortest form that reads back as the same double, with no exponent and no sign on zero;
// or written with a fixed number of decimals.
#include <string>

namespace dubdesk {

// floor(x × 10^decimals + 0.5) ÷ 10^decimals, negative zero made zero.
double round_half_up(double value, int decimals);

// round_half_up(value, decimals) as plain decimal text (80, 1.5, -2, 0.537032).
std::string filter_number(double value, int decimals);

// The value with exactly `decimals` digits after the point, rounded to nearest (-3.50, 1.0000).
std::string fixed_number(double value, int decimals);

}  // namespace dubdesk
