#pragma once
// Reading a child's output pipe on the calling thread.
#include <string>

#include "core/unique_fd.hpp"
#include "core/wav/pipe_fill.hpp"

namespace dubdesk {

// The pipe as a ByteReader (fill_from_pipe and the stream parsers read through it). The
// descriptor stays the caller's.
class PipeReader : public ByteReader {
 public:
  explicit PipeReader(int fd) : fd_(fd) {}
  tl::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> into) override;

 private:
  int fd_;
};

// Reads the pipe to its end and gives every byte. A failed read ends the stream there and
// closes the pipe, as below.
std::string read_to_end(UniqueFd& pipe);

// Reads the pipe to its end and drops what it holds. A failed read closes the pipe, so the
// child gets EPIPE rather than blocking on it while the caller waits for the child.
void drop_to_end(UniqueFd& pipe);

}  // namespace dubdesk
