/*
 * Turns one JSON cue into a file name and a start on the 48 kHz timeline. The name is checked
 * first, because the second error reports it; then the two numbers are checked, and the start is
 * rescaled and saturated.
 */
#include "mix/cue_entry.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

#include "core/json/json_member.hpp"
#include "mix/sample_time.hpp"

namespace dubdesk {

namespace {

bool is_cue_file_name(std::string_view name) {
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.';
  };
  // The least length of 5 is one character plus ".wav". Since a slash or backslash is not among
  // the allowed characters, the name cannot carry a folder part.
  return name.size() >= 5 && name.size() <= 80 && name.ends_with(".wav") &&
         name.front() != '.' && name.find("..") == std::string_view::npos &&
         std::all_of(name.begin(), name.end(), allowed);
}

// A JSON integer within the signed 64-bit range.
bool is_i64(const Json* value) {
  // Json counts unsigned numbers as integers too, so this line alone would let through values
  // above the signed range, which the return below refuses.
  if (value == nullptr || !value->is_number_integer()) return false;
  return !value->is_number_unsigned() ||
         value->get<std::uint64_t>() <=
             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

}  // namespace

Result<CueEntry> cue_entry(const Json& cue) {
  const Json* file = json_member(cue, "file");
  if (file == nullptr || !file->is_string() ||
      !is_cue_file_name(file->get_ref<const std::string&>())) {
    return Unexpected(error_new(ErrorCode::ProjectFileInvalid)
                          .with_string("file", "cues.json")
                          .with_string("detail", "bad file name"));
  }
  const std::string& name = file->get_ref<const std::string&>();
  const Json* start = json_member(cue, "startSample");
  const Json* rate = json_member(cue, "rate");
  // The type checks stand before the read of rate, which relies on the short circuit. A rate of
  // zero or less is refused here because the division below needs a positive one.
  if (!is_i64(start) || !is_i64(rate) || rate->get<std::int64_t>() <= 0) {
    return Unexpected(error_new(ErrorCode::DeliveryNoSamples).with_string("file", name));
  }
  // Converting before multiplying keeps the product in floating point, where a large start cannot
  // overflow an integer. A start of 22050 at rate 44100 gives 22050 * 48000 / 44100 = 24000.
  const double at = static_cast<double>(start->get<std::int64_t>()) * kTimelineRate /
                    static_cast<double>(rate->get<std::int64_t>());
  return CueEntry{name, saturating_samples(at)};
}

}  // namespace dubdesk
