#pragma once
// Setting the label of a film's first frame and the way the page shows times.
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// Parses the origin at the film's rate and stores its canonical label under "timecode"
// and the display ("tc" or "seconds") under "timeDisplay" in film.json; an existing key
// keeps its place, a new one goes last. Gives the label. The errors of project_dir;
// "request.invalid" "time display is tc or seconds"; the errors of read_json_file;
// "project.fileMissing" ("file") without film.json; "project.fileInvalid" ("file",
// "detail" "not an object") for a film.json that holds no object; the errors of
// parse_timecode and of the write. Nothing is written when a step fails.
Result<std::string> set_film_timecode(const Studio& studio, std::string_view id,
                                      std::string_view origin, std::string_view display);

}  // namespace dubdesk
