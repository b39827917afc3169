#pragma once
// Mono 24-bit PCM WAV files as the studio writes them: takes recorded, recovered from the
// journal and rendered. One rule turns a float sample into 24 bits; the page's builder
// follows the same rule (tests/fixtures/wav24_cases.json pins both).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hpp"

namespace dubdesk {

inline constexpr std::size_t kWav24HeaderBytes = 44;

// A sample as 24-bit PCM: scaled by 2^23, rounded half up, clamped to -2^23 .. 2^23 - 1;
// a sample that is not finite gives 0.
std::int32_t wav24_sample(float sample);

// The size of the file of that many samples: header, samples, a pad byte after odd data.
std::uint64_t wav24_file_bytes(std::uint64_t samples);

// The canonical 44-byte header of that many samples; the RIFF size counts the pad byte.
std::string wav24_header(std::uint32_t rate, std::uint32_t samples);

// Where a streamed WAV goes: a file or memory.
class WavSink {
 public:
  virtual ~WavSink() = default;
  // Appends the bytes; the sink's own error when they cannot be written.
  virtual Status write(std::string_view bytes) = 0;
  // Replaces the first bytes written (the header) with these.
  virtual Status rewrite_header(std::string_view header) = 0;
};

// A WAV kept in memory.
class MemorySink final : public WavSink {
 public:
  explicit MemorySink(std::size_t reserve = 0) { wav_.reserve(reserve); }
  Status write(std::string_view bytes) override;
  Status rewrite_header(std::string_view header) override;
  const std::string& wav() const { return wav_; }
  std::string take() && { return std::move(wav_); }

 private:
  std::string wav_;
};

// Streams one WAV into a sink front to back. The header announces a count before the
// samples come; `finish` makes it true when fewer or more came. Failures are the sink's.
class Wav24Writer {
 public:
  Wav24Writer(WavSink& sink, std::uint32_t rate) : sink_(sink), rate_(rate) {}

  // Writes the header announcing that many samples.
  Status begin(std::uint32_t announced);
  Status add(std::span<const float> samples);
  Status add_silence(std::uint64_t samples);
  // The pad byte after odd data, and the header rewritten if the count differs from the
  // one announced.
  Status finish();
  std::uint64_t samples() const { return written_; }

 private:
  WavSink& sink_;
  std::uint32_t rate_;
  std::uint32_t announced_ = 0;
  std::uint64_t written_ = 0;
  std::string converted_;
};

// The whole file of the samples in memory.
std::string encode_wav24(std::span<const float> samples, std::uint32_t rate);

}  // namespace dubdesk
