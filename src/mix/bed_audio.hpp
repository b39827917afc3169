#pragma once
// The bed under a short span of the film, for the page: the project's bed source decoded
// sample-exact to 32-bit little-endian floats at 48 kHz, interleaved in the asked layout.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// The longest span one request may ask for (one minute) and where a span may start (before
// four hours), in samples at 48 kHz.
inline constexpr std::uint64_t kMaxBedSpan = 2'880'000;
inline constexpr std::uint64_t kBedSpanStarts = 691'200'000;

// The tool's arguments for `count` frames of the source's audio stream from `skip` frames
// after `seek` seconds: the seek lands early and the trim by samples makes the start exact.
Args bed_span_args(const std::filesystem::path& source, std::uint32_t stream, double seek,
                   std::int64_t skip, std::int64_t count, bool stereo);

// Exactly `count` frames of the source's audio stream from timeline sample `first`, cut or
// padded with silence; the picture's start in the source is timeline 0.
Result<std::string> decode_bed_span(const std::filesystem::path& tool,
                                    const std::filesystem::path& source, std::uint32_t stream,
                                    std::int64_t first, std::int64_t count, bool stereo);

// The body of bed_audio: `len` frames of the bed from timeline sample `from`, from the
// project's original film (its "bedTrack") when it is there, else from "picture.mp4".
// `layout` is "mono" or "stereo". A `shape` with a stem blend or a band lane needs the
// separated stems, which this build does not make: "internal" ("not available in this
// build"); a shape with neither is the plain bed.
Result<std::string> bed_audio(const Studio& studio, std::string_view id, std::int64_t from,
                              std::int64_t len, std::string_view layout, const Json& shape);

}  // namespace dubdesk
