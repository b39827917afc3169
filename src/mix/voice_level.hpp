#pragma once
// The voice level of a film: the loudness every processed line is brought to in the mix.
#include <string_view>

#include "core/error.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// Stores the level, rounded to 0.1 LUFS, as "voiceLufs" and marks it chosen with
// "voiceLevelSet" in film.json; existing keys keep their places, new ones go last. The
// errors of project_dir; "request.invalid" "voice level is -30 to -8 LUFS" outside that
// range; the errors of read_json_file; "project.fileMissing" ("file") when film.json is
// missing or holds no object; the error of the write. Nothing is written when a step fails.
Status set_voice_level(const Studio& studio, std::string_view id, double lufs);

}  // namespace dubdesk
