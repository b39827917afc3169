#pragma once
// The audio a project's bed is made from, for the separation, the mix plan, the bed audio
// and the demo alike: the original film when the project still finds it, else the proxy
// picture.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "library/studio.hpp"

namespace dubdesk {

struct BedFile {
  std::filesystem::path path;
  std::uint32_t stream = 0;  // among the file's audio streams
  bool original = false;     // the original film, not "picture.mp4"
  // The path text original.json records for an original film that is no longer there.
  std::optional<std::string> missing;
};

struct BedSource {
  std::filesystem::path path;
  std::uint32_t stream = 0;
  // The file's name, ":", the stream, ":", its file_stamp: the same wherever the library
  // lies, and new whenever the file, its size, its time or the stream changes.
  std::string key;
};

// The found original film with film.json's "bedTrack" when that is a non-negative integer
// (else 0), or "picture.mp4" in the folder with stream 0, also when the recorded original
// is missing. `film` is film.json, null when absent.
BedFile bed_file(const std::filesystem::path& folder, const Json& film);

// The key of the stream of an existing file.
std::string bed_source_key(const std::filesystem::path& path, std::uint32_t stream);

// bed_file when it is an existing regular file whose probe lists an audio stream, else
// none. The tool's remembered start-up error, and the probe's failure.
Result<std::optional<BedSource>> bed_source(const Studio& studio,
                                            const std::filesystem::path& folder, const Json& film);

}  // namespace dubdesk
