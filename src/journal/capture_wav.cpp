/*
 * Lays the sorted blocks on one timeline and streams them as a WAV while measuring the samples.
 * The position pos marks how far the output has come: a block beyond it is preceded by silence,
 * and one behind it gives only its unwritten tail. The blocks must come ordered by position, as
 * load_capture leaves them.
 */
#include "journal/capture_wav.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/files.hpp"

namespace dubdesk {

namespace {

// The whole block file; "journal.io" with the system's text when it cannot be read.
Result<std::string> read_block(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (bytes && *bytes) return std::move(**bytes);
  AppError failure = error_new(ErrorCode::JournalIo);
  if (!bytes) {
    // The system's text is carried over under the journal's error code when the file error has
    // one.
    if (const auto detail = bytes.error().params.find("detail");
        detail != bytes.error().params.end() && detail->is_string()) {
      return Unexpected(std::move(failure).with_detail(detail->get<std::string>()));
    }
    return Unexpected(std::move(failure));
  }
  // A block listed earlier but gone now is an error here, not a gap to fill with silence.
  return Unexpected(
      std::move(failure).with_detail(std::make_error_code(std::errc::no_such_file_or_directory)));
}

}  // namespace

Result<JoinStats> assemble_capture_wav(const JournalCapture& capture, WavSink& sink) {
  Wav24Writer writer(sink, capture.head.rate);
  if (auto begun = writer.begin(static_cast<std::uint32_t>(capture.length)); !begun) {
    return Unexpected(std::move(begun.error()));
  }
  JoinStats stats;
  std::uint64_t pos = 0;
  std::vector<float> raw;
  for (const BlockFile& block : capture.blocks) {
    const std::uint64_t end = block.at + block.count;
    // Earlier blocks already cover this one entirely, so its file is not even read.
    if (end <= pos) continue;
    if (pos < block.at) {
      if (auto written = writer.add_silence(block.at - pos); !written) {
        return Unexpected(std::move(written.error()));
      }
      pos = block.at;
    }
    auto bytes = read_block(block.path);
    if (!bytes) return Unexpected(std::move(bytes.error()));
    const std::uint64_t held =
        bytes->size() < kBlockPositionBytes ? 0 : (bytes->size() - kBlockPositionBytes) / 4;
    // A file that grew since the scan still gives only the samples counted then.
    const std::uint64_t taken = std::min(block.count, held);
    const std::uint64_t first = pos - block.at;
    // With pos at 120, a block at 100 of 50 samples skips its first 20 and gives 30. If the file
    // now holds only 15, nothing is left, and the test keeps the unsigned subtraction from
    // wrapping.
    raw.resize(static_cast<std::size_t>(taken > first ? taken - first : 0));
    if (!raw.empty()) {
      std::memcpy(raw.data(), bytes->data() + kBlockPositionBytes + 4 * first, 4 * raw.size());
    }
    for (const float sample : raw) {
      // The level is taken from the 24-bit value scaled back by 2^23, not from the raw float.
      const double stored = wav24_sample(sample) / 8388608.0;
      stats.sum_squares += stored * stored;
      ++stats.count;
      stats.peak = std::max(stats.peak, std::fabs(stored));
    }
    if (auto written = writer.add(raw); !written) return Unexpected(std::move(written.error()));
    // A block that shrank since the scan ends where its samples end, so later blocks keep
    // their places on the timeline.
    pos = std::max(pos, block.at + taken);
  }
  stats.samples = pos;
  if (auto finished = writer.finish(); !finished) return Unexpected(std::move(finished.error()));
  return stats;
}

}  // namespace dubdesk
