#pragma once
// The speech models' input: a media file's first audio stream as 16 kHz mono 32-bit float
// samples, decoded by the FFmpeg tool into memory.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/error.hpp"
#include "core/job/job_ticket.hpp"
#include "library/studio.hpp"

namespace dubdesk {

inline constexpr double kSpeechRate = 16000.0;

// The samples of the source, padded with silence from time 0 when the stream starts late.
// `duration` (seconds) is what the caller expects: it sizes the first reservation and is
// the whole of the progress, which gets (seconds decoded) / max(duration, 1) before every
// read and may pass 1. A stale ticket stops the tool within one read: "cancelled".
// Failures: the studio's recorded tool error, "ffmpeg.spawn", "io" ("detail") when the
// output cannot be read or ends inside a sample, "auto.noAudio" when the tool fails (no
// audio stream, an unreadable file).
Result<std::vector<float>> decode_speech_audio(const Studio& studio,
                                               const std::filesystem::path& source,
                                               double duration, const JobTicket& ticket,
                                               const std::function<void(double)>& progress);

// The samples reserved up front for `duration` seconds: one second more than the duration
// (none for a negative or NaN one), at most four hours and a second, so that a corrupt
// duration cannot ask for a giant block; a longer sound grows the list past it.
std::size_t speech_reservation(double duration);

}  // namespace dubdesk
