// The one way the audio messages to the page put their numbers: in native byte order,
// which the page reads as little-endian.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

namespace dubdesk {

static_assert(std::endian::native == std::endian::little, "messages are little-endian");

// Writes `value` at `at` and answers where the next value goes.
template <class T>
std::byte* put_le(std::byte* at, T value) {
  std::memcpy(at, &value, sizeof value);
  return at + sizeof value;
}

}  // namespace dubdesk
