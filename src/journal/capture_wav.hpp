#pragma once
// Joining a capture's blocks into one mono 24-bit PCM WAV stream, front to back: gaps
// become silence, a sample already written by an earlier block is not written again.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "journal/capture_reader.hpp"

namespace dubdesk {

inline constexpr std::size_t kWav24HeaderBytes = 44;

// Where a joined capture goes: a file or memory.
class CaptureSink {
 public:
  virtual ~CaptureSink() = default;
  // Appends the bytes; "journal.io" with the system's text when they cannot be written.
  virtual Status write(std::string_view bytes) = 0;
  // Replaces the first bytes written (the header) with these.
  virtual Status rewrite_header(std::string_view header) = 0;
};

// A joined capture kept in memory.
class MemorySink final : public CaptureSink {
 public:
  explicit MemorySink(std::size_t reserve = 0) { wav_.reserve(reserve); }
  Status write(std::string_view bytes) override;
  Status rewrite_header(std::string_view header) override;
  const std::string& wav() const { return wav_; }

 private:
  std::string wav_;
};

// The samples of the blocks that went into the WAV (not the silence of gaps).
struct JoinStats {
  double sum_squares = 0;  // of the raw samples widened to 64 bits, not clamped
  std::uint64_t count = 0;
  float peak = 0;             // the largest absolute raw sample; a NaN sample leaves it
  std::uint64_t samples = 0;  // every sample after the header, silence included
};

// The 44-byte header of a mono 24-bit PCM WAV file of that many samples (no pad byte is
// counted after odd data).
std::string wav24_header(std::uint32_t rate, std::uint32_t samples);

// A raw sample as 24-bit PCM: clamped to -1..1, scaled by 8388607, rounded half up; NaN
// gives 0.
std::int32_t wav24_sample(float raw);

// Writes the header for the capture's length and then its joined samples. A block file
// that now holds fewer samples than counted gives what it holds; the header is then
// rewritten to the samples actually written, so it never announces more than follows.
// "journal.io" when a block file cannot be read or the sink refuses a write.
Result<JoinStats> assemble_capture_wav(const JournalCapture& capture, CaptureSink& sink);

}  // namespace dubdesk
