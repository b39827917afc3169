#pragma once
#include "takes/take_meta.hpp"

namespace dubdesk {

// A take's metadata as it travels in a takes package: what describes the recording, not
// how this studio made, edited or checked it (kind, recipe, parts, source, edits, digest,
// breaths, tone, qc, author and batch are left out).
TakeMeta package_take_meta(const TakeMeta& meta);

}  // namespace dubdesk
