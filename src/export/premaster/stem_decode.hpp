#pragma once
// A separated stem of the film decoded by the tool into the premaster's form: 48 kHz 32-bit
// float in the mix's layout, padded with silence or cut to exactly the programme's length,
// streamed into a float WAV writer that the caller made and finishes.
#include <cstdint>
#include <filesystem>

#include "audio_file/f32_wav_file.hpp"
#include "core/error.hpp"

namespace dubdesk {

// "ffmpeg.spawn" ("detail") when the tool cannot start; "file.writeFailed" ("file": the
// input's name, "detail") when its samples cannot be read or written; "mix.bedUnreadable"
// ("detail": "<input>: <bytes> bytes for <frames> frames") when the tool fails or gives
// another count of bytes. What was copied stays in the writer.
Status decode_stem_f32(const std::filesystem::path& tool, const std::filesystem::path& input,
                       bool stereo, std::uint64_t frames, FloatWavSink& writer);

}  // namespace dubdesk
