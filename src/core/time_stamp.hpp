#pragma once
// UTC time stamps of documents ("created", "started") and their compact form for names.
#include <chrono>
#include <string>
#include <string_view>

namespace dubdesk {

// The current time as YYYY-MM-DDTHH:MM:SSZ.
std::string utc_timestamp();

// The time point as YYYY-MM-DDTHH:MM:SSZ in whole UTC seconds (the fraction dropped); a
// time before 1970 gives 1970-01-01T00:00:00Z.
std::string utc_timestamp_at(std::chrono::system_clock::time_point time);

// The text without its ":" and "-" characters: 20250307T090502Z.
std::string compact_stamp(std::string_view stamp);

}  // namespace dubdesk
