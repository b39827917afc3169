#pragma once
// Filling a buffer from a stream that delivers its bytes in pieces, such as the output
// pipe of a decoding child process.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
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

// Bytes held in memory, read from the front.
class BytesReader : public ByteReader {
 public:
  explicit BytesReader(std::string bytes) : bytes_(std::move(bytes)) {}
  tl::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> into) override;

 private:
  std::string bytes_;
  std::size_t offset_ = 0;
};

// The category of a reader's error that says more than the system's errors can: such an
// error's message is the text, for as long as its category (kept by the reader) lives. A
// reader whose failure is an error record keeps the record, so that its callers answer it
// as it is instead of wrapping its text.
class TextFailure : public std::error_category {
 public:
  const char* name() const noexcept override { return "read"; }
  std::string message(int) const override { return text; }
  std::error_code error(std::string message) {
    text = std::move(message);
    return {1, *this};
  }
  // The message is the record's text.
  std::error_code error(AppError failure) {
    record = std::move(failure);
    return error(error_text(*record));
  }
  std::string text;
  std::optional<AppError> record;
};

// What a reader's failure answers: the record its TextFailure keeps, else
// "mix.bedUnreadable" with the error's text as "detail".
AppError read_failure(const std::error_code& failure);

// Reads until the buffer is full or the stream ends, retrying interrupted reads. The count
// is short of the buffer's size only at the end of the stream. Any other read failure is
// its read_failure.
Result<std::size_t> fill_from_pipe(ByteReader& reader, std::span<std::uint8_t> buffer);

}  // namespace dubdesk
