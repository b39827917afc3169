#pragma once
// What the dialogue markup reads from the project: the film's frame rate, length and stored
// spoken language from "film.json", and the sound to hear.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"

namespace dubdesk {

struct MarkupFilm {
  double fps = 0;                     // above 0
  std::uint64_t frames = 0;
  std::optional<std::string> spoken;  // "spoken" when it is a text, not yet checked
  std::filesystem::path source;       // "reference.m4a", or a video project's "picture.mp4"
};

// In this order: "film.json" read ("project.fileMissing" when absent, read_json_file's
// errors), "fps" a number above 0 and "frames" a non-negative integer (else
// "project.fileInvalid" with "file" and "detail" "no fps" / "no frames"), "project.json"
// read (read_project's errors; an absent one is no video project), then the source
// ("auto.noVoiceTrack" when there is none).
Result<MarkupFilm> read_markup_film(const std::filesystem::path& project);

}  // namespace dubdesk
