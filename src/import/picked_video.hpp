#pragma once
// The film picked for import: what the import panel, the track measurement and the import
// read of it. Only one pick exists at a time; holders of an older handle keep working on
// the film they took.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/guarded.hpp"
#include "ffmpeg/probe.hpp"

namespace dubdesk {

// A subtitle source of the pick: the index of an embedded stream (ProbeSubtitle::index),
// or the full path of a subtitle file beside the film.
using SubtitleChoice = std::variant<std::size_t, std::filesystem::path>;

struct PickedFilm {
  PickedFilm(std::filesystem::path path, Probe probe, std::vector<SubtitleChoice> subtitles)
      : path(std::move(path)), probe(std::move(probe)), subtitles(std::move(subtitles)) {}

  const std::filesystem::path path;  // as the dialog gave it
  const Probe probe;
  const std::vector<SubtitleChoice> subtitles;  // embedded streams first, then files
  // The language the track measurement found per audio stream; empty until it ran.
  Guarded<std::vector<std::optional<std::string>>> languages;
};

// The managed state of the film pick: a shared handle, null while nothing is picked.
struct PickedVideo {
  Guarded<std::shared_ptr<PickedFilm>> pick;
};

// The current pick. "import.noVideo" when none; "internal" "poisoned lock".
Result<std::shared_ptr<PickedFilm>> current_pick(PickedVideo& picked);

}  // namespace dubdesk
