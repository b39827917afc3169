#pragma once
// The library view's data in one value, read fresh from disk on every call.
#include "core/json/json.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// {"library", "projects", "ffmpeg"}. "library" is {"path", "problem"} for a chosen library
// (the probe never creates a missing folder: it is reported as the problem) or
// {"path": null, "suggested"}. Each project is listed under its folder's name, most
// recently touched first, those without a time last, ties in listing order. Never fails:
// unreadable projects are left out, unreadable documents count as empty.
Json build_library_snapshot(const Studio& studio);

}  // namespace dubdesk
