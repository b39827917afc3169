#pragma once
// One clip of a voice delivery as a broadcast-wave file: 48 kHz mono 24-bit PCM whose
// "bext" chunk says where the clip sits on the film's timecode. The part of a clip before
// the film's first sample is cut off. An input already in that form is written in process
// (a tool start costs more than such a file); any other goes through the tool.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/error.hpp"
#include "export/delivery/delivery_records.hpp"
#include "ffmpeg/ffmpeg_run.hpp"

namespace dubdesk {

inline constexpr std::string_view kBwfOriginator = "Halvorne Dubdesk";

// Writes <staging>/<output>, making its folders. `start` is the clip's first sample on the
// film at 48 kHz. Failures: "file.writeFailed" ("file": `output`, "detail") for a folder
// that cannot be made or a file that cannot be written; the tool's "ffmpeg.spawn" or
// "ffmpeg.failed" with "file" = `output` added. Nothing is removed after a failure.
Status write_bwf_take(const BwfSettings& settings, const std::filesystem::path& input,
                      const std::filesystem::path& output, std::int64_t start,
                      std::string description);

// The tool's arguments for the same file (the form that any input can take).
Args bwf_take_args(const BwfSettings& settings, const std::filesystem::path& input,
                   const std::filesystem::path& output, std::int64_t start,
                   const std::string& description);

}  // namespace dubdesk
