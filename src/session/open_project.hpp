#pragma once
// Opening a project for the editor: the folder is first brought into a consistent state
// (a pending save finished or set aside, take text keys filled in, a processed folder put
// back, a clock video made for a project without picture), then everything the editor
// needs is answered in one object.
#include <cstdint>
#include <string>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// The film's "frames" when it is a whole number; "project.fileInvalid" ("file":
// "film.json", "detail": "no frames") otherwise, also for a film that is null.
Result<std::uint64_t> film_frames(const Json& film);

// Sets the film's "rate" to {"num", "den"} and its "timecode" to the label of its first
// frame (a present key keeps its place); a film that is no object is left alone.
void fill_film_timecode(Json& film);

// The opened project: "id", "project", "script", "film", "state", "cues", "fresh", "mix",
// "rev", "takes", "trash", "processed", "roomTone", "picture", "exchange", "original", or
// the first failure met.
Result<Json> open_project_task(Studio& studio, const std::string& id);

}  // namespace dubdesk
