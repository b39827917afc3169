#pragma once
// Reading a child's output pipe on the calling thread.
#include <string>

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

// Every byte up to the end of the stream; a failed read ends it there.
std::string read_to_end(ByteReader& input);

}  // namespace dubdesk
