/*
 * Decodes the options of a delivery request strictly, stopping at the first bad key, and converts
 * the film's timecode origin from frames to samples.
 */
#include "export/delivery/delivery_records.hpp"

#include <limits>

#include "core/command/refusals.hpp"

namespace dubdesk {

namespace {

Decoded<bool> flag(const Json& value, std::string_view key) {
  if (!value.is_boolean()) return tl::unexpected(reason_in_field(key, reason_expected("a boolean", value)));
  return value.get<bool>();
}

}  // namespace

Decoded<PackageOptions> package_options_from_value(const Json& value) {
  if (!value.is_object()) return tl::unexpected(reason_expected("an object", value));
  PackageOptions options;
  for (const auto& [key, member] : value.items()) {
    if (key == "template") {
      // Null counts as not given, so the template stays unset and the built-in default applies.
      if (member.is_null()) continue;
      if (!member.is_string()) {
        return tl::unexpected(reason_in_field(key, reason_expected("a text or null", member)));
      }
      options.template_text = member.get<std::string>();
      continue;
    }
    // Picking the target field by key lets the four flags share one type check; no target means
    // the key is unknown.
    bool* target = key == "changed" ? &options.changed
                   : key == "raw"   ? &options.raw
                   : key == "lines" ? &options.lines
                   : key == "trim"  ? &options.trim
                                    : nullptr;
    if (!target) return tl::unexpected("unknown field `" + key + "`");
    auto read = flag(member, key);
    if (!read) return tl::unexpected(std::move(read).error());
    *target = *read;
  }
  return options;
}

std::int64_t origin_offset_samples(const Timecode& timecode) {
  if (timecode.rate.num == 0 || timecode.origin <= 0) return 0;
  // Multiplying before dividing keeps the fraction until the end: at 30000/1001, 5 frames give
  // exactly 8008 samples, whereas 5 times a truncated 1601 would give 8005.
  const unsigned __int128 product = static_cast<unsigned __int128>(timecode.origin) *
                                    timecode.rate.den * 48000u / timecode.rate.num;
  // A result beyond the signed 64-bit range is held at its maximum, since the cast would otherwise
  // change the value.
  constexpr auto kMax = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(product > kMax ? kMax : product);
}

}  // namespace dubdesk
