#pragma once
// Foreign audio from a folder made into a take the studio stores: the file's first audio
// stream mixed to one channel, 48 kHz, 24-bit PCM in a WAV file.
#include <filesystem>
#include <string>

#include "core/error.hpp"

namespace dubdesk {

// The converted WAV's bytes, made by the tool in a temporary ".convert" file of the takes
// folder that is gone again when this returns. The tool's location error when it was not
// found at start-up; "io" ("detail") when the temporary file cannot be made;
// "take.tooBig" when the output passes 128 MiB (it is never read then);
// "exchange.convert" ("file": the source's name, "detail": the cause's text) when the tool
// fails or its output cannot be read.
// The tool reads `input`: the source itself, or the descriptor it was opened as
// (OpenedPath), so that what is converted is the file that was checked.
Result<std::string> convert_take_file(const Result<std::filesystem::path>& ffmpeg,
                                      const std::filesystem::path& source,
                                      const std::filesystem::path& takes,
                                      const std::filesystem::path& input);

}  // namespace dubdesk
