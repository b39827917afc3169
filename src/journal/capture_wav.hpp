#pragma once
// Joining a capture's blocks into one mono 24-bit PCM WAV stream, front to back: gaps
// become silence, a sample already written by an earlier block is not written again.
#include <cstdint>

#include "audio_file/wav24.hpp"
#include "core/error.hpp"
#include "journal/capture_reader.hpp"

namespace dubdesk {

// The samples of the blocks that went into the WAV (not the silence of gaps), measured as
// the file holds them: 24-bit, clamped to full scale, a sample that is not finite as 0. The
// take's levels then describe its file, and stay within what a take's metadata may carry.
struct JoinStats {
  double sum_squares = 0;  // of the stored samples, full scale 1
  std::uint64_t count = 0;
  double peak = 0;            // the largest absolute stored sample
  std::uint64_t samples = 0;  // every sample after the header, silence included
};

// Writes the header for the capture's length and then its joined samples. A block file
// that now holds fewer samples than counted gives what it holds; the header is then
// rewritten to the samples actually written, so it never announces more than follows.
// "journal.io" when a block file cannot be read, or the sink's error when it refuses a
// write.
Result<JoinStats> assemble_capture_wav(const JournalCapture& capture, WavSink& sink);

}  // namespace dubdesk
