#pragma once
// The chunked separation of a bed: one decoder streams the chosen audio stream as stereo
// 32-bit floats at the separator's rate, the separator splits overlapping chunks into
// voice and music, triangular weights blend the chunks, the effects are what remains of
// the input, and three encoders write the stems as 24-bit stereo FLAC at 48000 Hz:
// "original-voice.flac", "original-music.flac", "original-effects.flac". Memory stays
// within a few chunks whatever the length.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "core/error.hpp"
#include "core/job/job_ticket.hpp"
#include "ffmpeg/probe.hpp"
#include "separate/separator.hpp"

namespace dubdesk {

inline constexpr std::string_view kStemFiles[] = {"original-voice.flac", "original-music.flac",
                                                  "original-effects.flac"};

struct StemsRun {
  const Probe& probe;          // of the source, for the stream's alignment with the picture
  std::size_t stream = 0;      // among the source's audio streams
  std::uint32_t rate = 0;      // the separator's rate
  std::filesystem::path tool;  // FFmpeg
  std::filesystem::path source;
  std::filesystem::path work;  // where the stems are written
  Separator& separator;
  JobTicket ticket;
  std::function<void(double)> progress;  // the fraction done, after every step
  double duration = 1.0;                 // of the source in seconds, at least 1
};

// The stems' length in samples at 48000 Hz. "cancelled" at the step after the ticket went
// stale; "ffmpeg.spawn" ("detail"); "separate.failed" with "the model gave a segment of
// another length", with "ffmpeg failed" when no frame was decoded or a tool failed, and
// with a detail for a separator whose chunks are shorter than 2 frames; the separator's
// errors; "mix.bedUnreadable" from reading the decoder; "file.writeFailed" ("file"
// ".separate", "detail") when an encoder takes no more. On every way out but success each
// tool still running is killed and reaped.
Result<std::int64_t> separate_stems(const StemsRun& run);

}  // namespace dubdesk
