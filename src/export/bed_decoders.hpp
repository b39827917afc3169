#pragma once
// The bed of a mix render, decoded by FFmpeg children that run beside the render, each
// paced by its output pipe: the film's bed decoder and, when the bed is blended with the
// separated stems, one decoder per stem used, joined by a BedMix.
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/error.hpp"
#include "core/process/child_process.hpp"
#include "core/wav/pipe_fill.hpp"
#include "export/mix_render_plan.hpp"

namespace dubdesk {

struct BedDecoders {
  // Film first, then "original-music.flac", "original-effects.flac" and, when used,
  // "original-voice.flac". Dropped after the reader: a child still running is killed.
  std::deque<Child> children;
  // The bed from timeline 0, as render_mix reads it; owns the children's output pipes.
  std::unique_ptr<ByteReader> reader;
};

// None when the plan has no bed, no probe of its media or a muted bed. The tool's
// remembered error; "ffmpeg.spawn" ("detail") when a decoder cannot start. A stem whose
// decoder fails makes the reader fail with "mix.bedUnreadable".
Result<std::optional<BedDecoders>> open_stem_decoders(
    const Result<std::filesystem::path>& tool, const std::filesystem::path& folder,
    const MixRenderPlan& plan);

// Drops the reader, waits for the film's decoder and ends the others: true when the
// film's decoder exited with 0.
bool wait_decoders(BedDecoders decoders);

}  // namespace dubdesk
