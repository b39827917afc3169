#pragma once
// The film documents of a project: film.json (FilmInfo), the link name of the film in
// the folder "source", and original.json (OriginalRef), which records where the film lies
// when it could not be linked into the project.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "timecode/rate.hpp"

namespace dubdesk {

// The proxy picture "picture.mp4" and the run that made it.
struct ProxyInfo {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t frames = 0;  // frames written
  std::uint64_t dup = 0;     // frames duplicated to hold the constant rate
  std::uint64_t drop = 0;    // frames dropped to hold the constant rate
  std::string pipeline;      // the picture pipeline that made the proxy
};

// What only a project made from a film holds.
struct FilmPicture {
  Rate rate;
  std::string timecode;  // the label of the first picture frame
  bool vfr = false;      // irregular frame timing, the proxy conformed to a constant rate
  ProxyInfo proxy;
  std::optional<std::uint64_t> bed_track;  // written null when none was chosen
  bool reference = false;                  // "reference.m4a" was made
  std::optional<std::string> spoken;       // written null when no language was found
};

struct FilmInfo {
  std::optional<std::string> source;  // "source/" + the link name, when linked
  double fps = 25.0;
  std::uint64_t frames = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::int64_t master_gain_db = 0;
  double voice_lufs = -16.0;
  bool voice_level_set = false;
  std::optional<double> bed_lufs;  // written null when none or not finite
  bool has_bed = false;
  std::optional<FilmPicture> picture;  // none for a project made without a film
  std::string built;                   // utc_timestamp of the writing
};

// "portrait" when the picture is narrower than high, else "landscape".
std::string_view film_aspect(std::uint64_t width, std::uint64_t height);

// The film.json object, keys in their fixed order: "source" (when set), "fps", "rate",
// "timecode", "vfr", "frames", "width", "height", "aspect", "proxy", "masterGainDb",
// "voiceLufs", "voiceLevelSet", "bedLufs", "hasBed", "bedTrack", "reference", "spoken",
// "ai" (always empty), "built"; the picture's keys only with a picture.
Json film_info_json(const FilmInfo& film);

// The name under which the film is linked into "source": control characters and
// < > : " / \ | ? * become "_", white space then dots are trimmed from both ends, an empty
// result becomes "video.mp4", and only the first 120 characters are kept.
std::string safe_file_name(std::string_view name);

// Writes folder/"original.json" = {"path": the film path made absolute against the
// current folder, "." and ".." resolved, the file need not exist}. "io" ("detail") for an
// empty path, a path with a NUL character or a failure to read the current folder; the
// errors of write_json_pretty.
Status write_original_ref(const std::filesystem::path& folder,
                          const std::filesystem::path& film);

}  // namespace dubdesk
