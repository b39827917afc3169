#pragma once
// Storing an uploaded capture as a numbered take of its line. The same capture stored
// twice gives the take stored the first time.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "takes/take_meta.hpp"

namespace dubdesk {

// The project folder of a project id, as the library resolves it.
using ProjectFolder = std::function<Result<std::filesystem::path>(std::string_view id)>;

// The largest WAV a take may be (128 MiB).
inline constexpr std::size_t kLargestTakeWav = 134217728;

// Where the audio of a store comes from. An entry of the capture whose file is in neither
// takes/ nor its trash is filled again by the same bytes from any source; by other bytes
// only from the journal, whose audio is then the last copy of the capture (the entry keeps
// its name and its fields, save those that describe the file). Elsewhere other bytes are
// "take.captureConflict".
enum class StoreSource { Upload, Journal };

// Checks the line id, the capture id, the line in script.json, the size, the metadata and
// the WAV; measures, fingerprints and enters the take under the project's lock; answers
// TakeSaved. The project folder is resolved by the caller. No temporary file is left behind.
Result<Json> store_take(const std::filesystem::path& project, std::string_view line,
                        std::string_view capture, TakeMeta meta, std::string_view wav,
                        StoreSource source = StoreSource::Upload);

}  // namespace dubdesk
