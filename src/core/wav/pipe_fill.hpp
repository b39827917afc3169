#pragma once
// Filling a buffer from a stream that delivers its bytes in pieces, such as the output
// pipe of a decoding child process.
#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

#include <tl/expected.hpp>

#include "core/error.hpp"

namespace dubdesk {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Places at most into.size() bytes at the front of `into` and gives their count; 0 only
  // at the end of the stream. A failed read gives the system's error (std::errc::interrupted
  // when a signal cut it short).
  virtual tl::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> into) = 0;
};

// Reads until the buffer is full or the stream ends, retrying interrupted reads. The count
// is short of the buffer's size only at the end of the stream. Any other read failure is
// "mix.bedUnreadable" with the error's text as "detail".
Result<std::size_t> fill_from_pipe(ByteReader& reader, std::span<std::uint8_t> buffer);

}  // namespace dubdesk
