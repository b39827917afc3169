/*
 * Formats a time point by splitting it into a calendar day and the seconds within that day, and
 * strips the separators from such a stamp.
 */
#include "core/time_stamp.hpp"

#include <fmt/format.h>

namespace dubdesk {

std::string utc_timestamp() { return utc_timestamp_at(std::chrono::system_clock::now()); }

std::string utc_timestamp_at(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const sys_seconds seconds = std::max(floor<std::chrono::seconds>(time), sys_seconds{});
  const sys_days day = floor<days>(seconds);
  const year_month_day date{day};
  // Between 0 and 86,399 seconds remain after the day is taken off; 32,702 of them give 09:05:02.
  const hh_mm_ss clock{seconds - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

std::string compact_stamp(std::string_view stamp) {
  std::string compact;
  compact.reserve(stamp.size());
  for (const char c : stamp) {
    // The "T" and "Z" stay.
    if (c != ':' && c != '-') compact += c;
  }
  return compact;
}

}  // namespace dubdesk
