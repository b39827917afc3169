#pragma once
// A 32-bit float WAV streamed to a file front to back. The head is written first with room
// for the 64-bit sizes; `finish` makes its sizes true and turns the form into RF64 when the
// data passed the RIFF size limit, so no size needs to be known before the samples come.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

#include "core/error.hpp"
#include "core/process/pipe_writer.hpp"
#include "core/unique_fd.hpp"

namespace dubdesk {

// "RIFF" form, "JUNK" kept for "ds64", "fmt " of IEEE float, "fact", "data" header.
inline constexpr std::size_t kF32WavHeadBytes = 94;

class F32WavFile : public ByteSink {
 public:
  F32WavFile(UniqueFd file, unsigned channels, std::uint32_t rate);

  // Buffered: the bytes go out 1 MiB at a time. The system's error when a write fails.
  tl::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes) override;
  // Writes what is buffered, then the true head, and closes the file; "io" on failure.
  Status finish();

 private:
  tl::expected<void, std::error_code> drain();

  UniqueFd file_;
  unsigned channels_;
  std::uint32_t rate_;
  std::uint64_t data_bytes_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// The head of a file of that many data bytes: RIFF up to the limit, RF64 beyond it.
std::vector<std::uint8_t> f32_wav_head(unsigned channels, std::uint32_t rate,
                                       std::uint64_t data_bytes);

// Creates (or truncates) the file and writes a head for no data yet; "io" on failure.
Result<F32WavFile> create_f32_wav(const std::filesystem::path& path, unsigned channels,
                                  std::uint32_t rate);

}  // namespace dubdesk
