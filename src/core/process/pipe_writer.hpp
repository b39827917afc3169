#pragma once
// Writing a child's input pipe, such as an encoder's, from the calling thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

#include "core/unique_fd.hpp"

namespace dubdesk {

// Takes whole buffers: write_all writes all of the bytes or fails with the system's error.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual tl::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes) = 0;
};

// The pipe behind a 1 MiB buffer; it owns the pipe. A write failing with EPIPE means the
// child stopped reading.
class PipeWriter : public ByteSink {
 public:
  explicit PipeWriter(UniqueFd pipe);
  tl::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes) override;
  tl::expected<void, std::error_code> flush();
  void close() { pipe_.reset(); }

 private:
  UniqueFd pipe_;
  std::vector<std::uint8_t> buffer_;
};

inline constexpr std::size_t kPipeWriterBuffer = 1 << 20;

PipeWriter pipe_writer(UniqueFd pipe);
// Flushes what is buffered (interrupted writes retried, any other failure ignored) and
// closes the pipe, which ends the child's input.
void close_pipe_writer(PipeWriter& writer);

}  // namespace dubdesk
