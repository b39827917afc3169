/*
 * Serves bytes from memory, fills a buffer from any ByteReader and turns a reader's error code
 * into an AppError.
 */
#include "core/wav/pipe_fill.hpp"

#include <algorithm>
#include <cstring>

namespace dubdesk {

tl::expected<std::size_t, std::error_code> BytesReader::read(std::span<std::uint8_t> into) {
  // Once all bytes are handed out this is 0, the sign for the end of the stream.
  const std::size_t count = std::min(into.size(), bytes_.size() - offset_);
  if (count > 0) std::memcpy(into.data(), bytes_.data() + offset_, count);
  offset_ += count;
  return count;
}

AppError read_failure(const std::error_code& failure) {
  // The record is reached through the code's category, so that object must still exist.
  if (const auto* text = dynamic_cast<const TextFailure*>(&failure.category()); text && text->record) {
    return *text->record;
  }
  return error_new(ErrorCode::MixBedUnreadable).with_detail(failure);
}

Result<std::size_t> fill_from_pipe(ByteReader& reader, std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    // The loop condition keeps this part of the buffer non-empty, so a count of 0 can only mean
    // the end.
    const auto got = reader.read(buffer.subspan(filled));
    if (!got) {
      if (got.error() == std::errc::interrupted) continue;
      return Unexpected(read_failure(got.error()));
    }
    if (*got == 0) break;
    filled += *got;
  }
  return filled;
}

}  // namespace dubdesk
