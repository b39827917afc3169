#pragma once
// The mix as a stream of samples: every processed clip of the plan placed on the timeline
// with its gain, lane, fades and pan, through the role strips and the dialogue level, over
// the bed under its gain lane, with the master trim; interleaved 32-bit float little-endian
// samples at 48 kHz, one channel for "mono" and two for "stereo", written block by block.
#include <cstdint>
#include <filesystem>
#include <functional>

#include "core/error.hpp"
#include "core/process/pipe_writer.hpp"
#include "core/wav/pipe_fill.hpp"
#include "mix/mix_manifest.hpp"

namespace dubdesk {

// Frames rendered and written at a time.
inline constexpr std::int64_t kMixBlock = 65536;

// Renders `plan` from the WAV files of `processed` over `bed` (the bed's samples from
// timeline 0 in the plan's layout; none for no bed), for at least `min_len` frames and on
// to the end of the bed. Each block goes to `sink` in one write; `progress` hears the share
// of the timeline done after each block, at most 1. The frames written; "file.unreadable"
// ("file": "processed/" and the clip's file), the errors of parse_wav, "mix.stemRate"
// ("file") for a clip not at 48 kHz, "mix.bedUnreadable" when the bed cannot be read,
// "mix.writeFailed" when the sink fails. Clips of muted roles are never opened.
Result<std::int64_t> render_mix(const MixManifest& plan, const std::filesystem::path& processed,
                                ByteReader* bed, std::int64_t min_len, ByteSink& sink,
                                const std::function<void(double)>& progress);

}  // namespace dubdesk
