/*
 * Formats doubles as JSON numbers or as plain decimals. Both forms settle non-finite values, the
 * sign and zero first, because shortest_decimal expects a finite, non-zero magnitude. Its digits
 * and exponent then go to append_plain, or into exponent notation for JSON numbers outside the
 * plain range.
 */
#include "core/json/number.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace dubdesk {
namespace {

// The shortest round-trip digits of a finite, non-zero magnitude: value = d.ddd × 10^exponent.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// Without a precision, to_chars writes the shortest digits that round-trip: 0.00125 comes out as
// 1.25e-03 and gives digits 125 and exponent -3.
Decimal shortest_decimal(double magnitude) {
  char buffer[64];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const auto e = text.find('e');
  Decimal decimal;
  for (const char c : text.substr(0, e)) {
    if (c != '.') decimal.digits.push_back(c);
  }
  // from_chars accepts a minus but no plus, so a plus is skipped.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  decimal.exponent);
  return decimal;
}

// Places the point by exponent: 125 with -3 gives 0.00125, 12 with 3 gives 1200 (plus .0 if
// keep_point), and 125 with 1 gives 12.5.
void append_plain(std::string& out, const Decimal& d, bool keep_point) {
  const int count = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
    return;
  }
  if (d.exponent + 1 >= count) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.exponent + 1 - count), '0');
    if (keep_point) out += ".0";
    return;
  }
  out.append(d.digits, 0, static_cast<std::size_t>(d.exponent + 1));
  out += '.';
  out.append(d.digits, static_cast<std::size_t>(d.exponent + 1));
}

}  // namespace

void append_json_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // signbit also catches negative zero, which a comparison with 0 would miss.
  if (std::signbit(value)) out += '-';
  if (value == 0) {
    out += "0.0";
    return;
  }
  const Decimal d = shortest_decimal(std::fabs(value));
  if (d.exponent >= -5 && d.exponent < 16) {
    append_plain(out, d, true);
    return;
  }
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  out += d.exponent < 0 ? "e-" : "e+";
  out += std::to_string(std::abs(d.exponent));
}

std::string json_float_text(double value) {
  std::string out;
  append_json_float(out, value);
  return out;
}

std::string plain_number_text(double value) {
  if (std::isnan(value)) return "NaN";
  std::string out;
  if (std::signbit(value)) out += '-';
  if (std::isinf(value)) return out + "inf";
  if (value == 0) return out + "0";
  append_plain(out, shortest_decimal(std::fabs(value)), false);
  return out;
}

}  // namespace dubdesk
