/*
 * Settles which file and audio stream a project's bed comes from and ties that choice to a key.
 * bed_file picks the path and stream without asking whether the file exists; bed_source then
 * checks the file, probes it and adds the key.
 */
#include "stems/bed_source.hpp"

#include <limits>
#include <system_error>

#include "core/file_stamp.hpp"
#include "core/files.hpp"
#include "ffmpeg/probe.hpp"
#include "project/original_media.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

BedFile bed_file(const fs::path& folder, const Json& film) {
  OriginalMedia media = original_media_path(folder, film);
  if (!media.found) {
    return {.path = folder / "picture.mp4", .stream = 0, .original = false,
            .missing = std::move(media.missing)};
  }
  std::uint32_t stream = 0;
  if (film.is_object()) {
    const auto track = film.find("bedTrack");
    // The sign is tested before the unsigned read, where a negative number would wrap to a huge
    // one. So -1 and 4294967296 both leave stream 0, while 4294967295 is still taken.
    if (track != film.end() && track->is_number_integer() &&
        (track->is_number_unsigned() || track->get<std::int64_t>() >= 0) &&
        track->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
      stream = static_cast<std::uint32_t>(track->get<std::uint64_t>());
    }
  }
  return {.path = std::move(*media.found), .stream = stream, .original = true, .missing = {}};
}

std::string bed_source_key(const fs::path& path, std::uint32_t stream) {
  return file_name_text(path) + ":" + std::to_string(stream) + ":" + file_stamp(path);
}

Result<std::optional<BedSource>> bed_source(const Studio& studio, const fs::path& folder,
                                            const Json& film) {
  BedFile file = bed_file(folder, film);
  std::error_code ec;
  // Tested before the tool, so a project without a usable file gives none even when ffmpeg failed
  // to start.
  if (!fs::is_regular_file(file.path, ec)) return std::nullopt;
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  auto probe = probe_media(*studio.ffmpeg, file.path);
  if (!probe) return Unexpected(std::move(probe).error());
  if (probe->audio.empty()) return std::nullopt;
  // Built before the return moves the path away.
  std::string key = bed_source_key(file.path, file.stream);
  return BedSource{std::move(file.path), file.stream, std::move(key)};
}

}  // namespace dubdesk
