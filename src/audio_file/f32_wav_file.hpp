#pragma once
// A 48 kHz 32-bit float WAV streamed to a file front to back, its sample peak measured on
// the way. The 94-byte head is written first with its sizes 0 and a "JUNK" chunk reserved
// for "ds64"; `finish` patches the sizes in place, turning the form into RF64 when the data
// passed the RIFF size limit, so no size needs to be known before the samples come and no
// sample ever moves.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include <tl/expected.hpp>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "core/process/pipe_writer.hpp"
#include "core/unique_fd.hpp"

namespace dubdesk {

// "RIFF" form, "JUNK" kept for "ds64", "fmt " of IEEE float, "fact", "data" header.
inline constexpr std::size_t kFloatWavHeadBytes = 94;
inline constexpr std::uint32_t kFloatWavRate = 48000;

// One positioned write of `finish`: these bytes at this offset from the file's start.
struct HeadPatch {
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes;
  bool operator==(const HeadPatch&) const = default;
};

// The head as written at creation: every size 0.
std::vector<std::uint8_t> float_wav_head(std::uint16_t channels);

// What `finish` writes into the head for that many data bytes, in order: three patches
// for a RIFF file (data bytes + 86 below 2^32), five for RF64.
std::vector<HeadPatch> float_wav_patches(std::uint16_t channels, std::uint64_t data_bytes);

// The peak's level as `finish` reports it: dBFS rounded to one decimal, null for 0, NaN or
// a level that is not finite.
Json peak_level(float peak);

class FloatWavSink : public ByteSink {
 public:
  FloatWavSink(UniqueFd file, std::filesystem::path path, std::uint16_t channels);
  FloatWavSink(FloatWavSink&& other) noexcept = default;
  FloatWavSink& operator=(FloatWavSink&&) = delete;
  // Abandons an unfinished writer: what is buffered goes to the file (a failure ignored)
  // and the file is closed with the head's sizes left 0.
  ~FloatWavSink() override;

  // Buffered: the bytes go out 1 MiB at a time; a sample cut between two writes is measured
  // whole. The system's error when the file cannot be written, nothing counted then.
  tl::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes) override;
  tl::expected<void, std::error_code> flush();
  // Writes what is buffered, patches the head, makes the file durable and closes it:
  // {"peak": peak_level}. "file.writeFailed" ("file": the name, "detail") on failure, the
  // file closed then too.
  Result<Json> finish() &&;

 private:
  tl::expected<void, std::error_code> drain();
  void measure(std::span<const std::uint8_t> bytes);

  UniqueFd file_;
  std::filesystem::path path_;
  std::uint16_t channels_;
  std::uint64_t data_bytes_ = 0;
  float peak_ = 0;
  std::uint8_t carry_[4] = {};
  std::size_t carried_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// Creates (or truncates) the file and buffers the head. "file.writeFailed" ("file": the
// name, "detail") when it cannot be created.
Result<FloatWavSink> create_float_wav(const std::filesystem::path& path, std::uint16_t channels);

}  // namespace dubdesk
