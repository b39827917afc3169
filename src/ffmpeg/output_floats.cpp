/*
 * Turns a byte stream into whole floats, carrying up to 3 leftover bytes over to the next read.
 * The span given to `take` points into a reused buffer, so its contents last only until the next
 * read.
 */
#include "ffmpeg/output_floats.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

namespace dubdesk {

void read_floats(ByteReader& input, const std::function<void(std::span<const float>)>& take) {
  constexpr std::size_t kReadBuffer = 65536;
  std::vector<std::uint8_t> buffer(kReadBuffer);
  std::vector<float> samples(kReadBuffer / sizeof(float));
  std::size_t held = 0;  // bytes of an incomplete sample at the buffer's front
  for (;;) {
    const auto got = input.read(std::span(buffer).subspan(held));
    if (!got && got.error() == std::errc::interrupted) continue;
    if (!got || *got == 0) return;
    const std::size_t bytes = held + *got;
    const std::size_t whole = bytes / sizeof(float);
    std::memcpy(samples.data(), buffer.data(), whole * sizeof(float));
    // With 10 bytes at hand, 2 samples go out and 2 bytes move to the front, where the next read
    // continues after them.
    held = bytes - whole * sizeof(float);
    std::memmove(buffer.data(), buffer.data() + whole * sizeof(float), held);
    if (whole > 0) take(std::span<const float>(samples).first(whole));
  }
}

}  // namespace dubdesk
