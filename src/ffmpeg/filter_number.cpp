/*
 * Rounds by scaling, adding a half and flooring, so ties go up even below zero: -2.5 at 0 decimals
 * gives -2.
 */
#include "ffmpeg/filter_number.hpp"

#include <fmt/format.h>

#include <cmath>

#include "core/json/number.hpp"

namespace dubdesk {

double round_half_up(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::floor(value * scale + 0.5) / scale;
  return rounded == 0 ? 0.0 : rounded;
}

std::string filter_number(double value, int decimals) {
  return plain_number_text(round_half_up(value, decimals));
}

// Bypasses round_half_up, so a sign can survive on zero: -0.001 at 2 decimals gives -0.00.
std::string fixed_number(double value, int decimals) { return fmt::format("{:.{}f}", value, decimals); }

}  // namespace dubdesk
