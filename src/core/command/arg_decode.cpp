/*
 * Checks the JSON type before reading the value, so a mismatch becomes a reason text and not an
 * exception from the JSON library. Nothing is converted between kinds: "1" is not a number and 1
 * is not a boolean. The narrower forms, the 32-bit integer and the channel id, are built on the
 * 64-bit unsigned decoder.
 */
#include "core/command/arg_decode.hpp"

#include <limits>

namespace dubdesk {

Decoded<bool> ArgDecoder<bool>::decode(const Json& value) {
  if (!value.is_boolean()) return tl::unexpected(reason_expected("a boolean", value));
  return value.get<bool>();
}

Decoded<std::string> ArgDecoder<std::string>::decode(const Json& value) {
  if (!value.is_string()) return tl::unexpected(reason_expected("a string", value));
  return value.get<std::string>();
}

Decoded<double> ArgDecoder<double>::decode(const Json& value) {
  if (!value.is_number()) return tl::unexpected(reason_expected("a number", value));
  // Integers are accepted too; one beyond 2^53 may be rounded to the nearest double.
  return value.get<double>();
}

Decoded<std::int64_t> ArgDecoder<std::int64_t>::decode(const Json& value) {
  // The JSON library keeps unsigned and signed integers apart, so the unsigned form is tested
  // first: 9223372036854775807 passes, and one more is refused instead of wrapping to a negative
  // number.
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return tl::unexpected(reason_expected("a 64-bit integer", value));
    }
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (!value.is_number_integer()) return tl::unexpected(reason_expected("an integer", value));
  return value.get<std::int64_t>();
}

Decoded<std::uint64_t> ArgDecoder<std::uint64_t>::decode(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A non-negative value can also be held as a signed integer, for example when the JSON was built
  // in code and not parsed.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return tl::unexpected(reason_expected("an unsigned integer", value));
}

Decoded<std::uint32_t> ArgDecoder<std::uint32_t>::decode(const Json& value) {
  auto wide = ArgDecoder<std::uint64_t>::decode(value);
  // Both failures give the 32-bit reason and the inner one is dropped. 4294967295 passes,
  // 4294967296 does not.
  if (!wide || *wide > std::numeric_limits<std::uint32_t>::max()) {
    return tl::unexpected(reason_expected("a 32-bit unsigned integer", value));
  }
  return static_cast<std::uint32_t>(*wide);
}

Decoded<ChannelArg> ArgDecoder<ChannelArg>::decode(const Json& value) {
  // The marker has to be the only member, so a record that merely contains it is not taken for a
  // channel. A bad id, such as -1, falls through to the same refusal.
  if (value.is_object() && value.size() == 1) {
    const auto id = value.find("__channel__");
    if (id != value.end()) {
      if (auto number = ArgDecoder<std::uint64_t>::decode(*id)) return ChannelArg{*number};
    }
  }
  return tl::unexpected(reason_expected("a channel", value));
}

}  // namespace dubdesk
