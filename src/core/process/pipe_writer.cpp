/*
 * Gathers small writes in memory and hands them to the pipe in large pieces, keeping their order.
 */
#include "core/process/pipe_writer.hpp"

#include <string_view>

#include "core/files.hpp"

namespace dubdesk {

PipeWriter::PipeWriter(UniqueFd pipe) : pipe_(std::move(pipe)) {
  buffer_.reserve(kPipeWriterBuffer);
}

tl::expected<void, std::error_code> PipeWriter::flush() {
  if (buffer_.empty()) return {};
  const std::string_view bytes(reinterpret_cast<const char*>(buffer_.data()), buffer_.size());
  // Emptied before the write, so the bytes of a failed write are not sent again by a later flush.
  buffer_.clear();
  return write_all_bytes(pipe_.get(), bytes);
}

tl::expected<void, std::error_code> PipeWriter::write_all(std::span<const std::uint8_t> bytes) {
  if (buffer_.size() + bytes.size() > kPipeWriterBuffer) {
    if (auto flushed = flush(); !flushed) return flushed;
  }
  // Nothing is buffered here: held bytes plus a block this large would have passed the limit and
  // been flushed above. Writing directly therefore keeps the order.
  if (bytes.size() >= kPipeWriterBuffer) {
    return write_all_bytes(pipe_.get(), std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                          bytes.size()));
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return {};
}

PipeWriter pipe_writer(UniqueFd pipe) { return PipeWriter(std::move(pipe)); }

void close_pipe_writer(PipeWriter& writer) {
  (void)writer.flush();
  writer.close();
}

}  // namespace dubdesk
