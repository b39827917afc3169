#pragma once
// "picture-silent.mp4": the proxy picture's frames without its sound, which the studio's
// picture element plays. The web view clocks a film that has sound by its sound output,
// and after a pause and a seek that clock at times stops a second in, picture and all;
// a picture without sound runs on the system clock, and the film's sound plays from the
// bed on the studio's own audio clock instead.
#include <filesystem>

#include "core/error.hpp"

namespace dubdesk {

inline constexpr const char* kSilentPicture = "picture-silent.mp4";

// Makes the folder's silent picture from its "picture.mp4" unless one at least as new as
// the proxy is there. The copy goes through a temporary file of its own and replaces the
// old one whole, so a reader never sees a partial file. "project.timeline" with the
// failure's text when the copy or the move fails.
Status ensure_silent_picture(const std::filesystem::path& tool, const std::filesystem::path& folder);

}  // namespace dubdesk
