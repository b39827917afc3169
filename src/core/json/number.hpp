#pragma once
// The two ways the program writes a 64-bit float as text. Both use the shortest digits
// that read back as the same double.
#include <string>

namespace dubdesk {

// A float as a JSON number: always with a point or an exponent, so it never reads back as
// an integer (12.0, 0.00125, 0.00001). Magnitudes below 0.00001 or from 10^16 up take an
// exponent with its sign and no leading zeros (1e-6, 2.5e-7, 1e+16). Zero is 0.0 or -0.0;
// NaN and the infinities have no JSON number and are written null.
std::string json_float_text(double value);
void append_json_float(std::string& out, double value);

// A float in plain decimal notation, as messages and filter texts show numbers: never an
// exponent, no fraction when whole (30, -48, 0.5, 0.00000025, 100000000000000000000).
// NaN is "NaN", the infinities "inf" and "-inf"; negative zero keeps its sign ("-0").
std::string plain_number_text(double value);

}  // namespace dubdesk
