#pragma once
// The bed under a short span of the film, for the page: the project's bed source decoded
// sample-exact to 32-bit little-endian floats at 48 kHz, interleaved in the asked layout.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/wav/pipe_fill.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "library/studio.hpp"
#include "mix/mix_manifest.hpp"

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
// padded with silence. Aligned, the picture's start in the source is timeline 0 (the
// source is probed); else the audio's own start is.
Result<std::string> decode_bed_span(const std::filesystem::path& tool,
                                    const std::filesystem::path& source, std::uint32_t stream,
                                    std::int64_t first, std::int64_t count, bool stereo,
                                    bool align);

// The span of one stem of the "stems" folder, as a reader of its bytes: as many frames as
// the stem holds there, so that a reader finds where it ends.
Result<std::unique_ptr<ByteReader>> decode_stem_span(const std::filesystem::path& tool,
                                                     const std::filesystem::path& stems,
                                                     const std::string& name, std::int64_t first,
                                                     std::int64_t count, bool stereo);

// Nothing, or "request.invalid" with "bed shape: bad separation plan" or "bed shape: bad
// band lane": lanes of at most 20008 knots at strictly rising positions, weights 0 to 1,
// stem gains 0 to 16, band values -60 to +24 dB. NaN fails every test.
Status check_shape(const Shape& shape);

// The body of bed_audio: `len` frames of the bed from timeline sample `from`, from the
// project's original film (its "bedTrack") when it is there, else from "picture.mp4".
// `layout` is "mono" or "stereo". A `shape` with a stem blend or a band lane is decoded
// with 600 frames more on either side and shaped as the mix render shapes the bed; a shape
// with neither is the plain bed.
Result<std::string> bed_audio(const Studio& studio, std::string_view id, std::int64_t from,
                              std::int64_t len, std::string_view layout,
                              const std::optional<Shape>& shape);

}  // namespace dubdesk
