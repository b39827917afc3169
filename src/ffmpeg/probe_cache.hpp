#pragma once
// A media file's summary probed once for each state of the file. A recording pass asks for
// the film's sound of its span every time, and each probe of the film took the tool a
// third of a second before the pass could start.
#include <filesystem>

#include "core/error.hpp"
#include "ffmpeg/probe.hpp"

namespace dubdesk {

// As probe_media, answered from the last probe of the same file while its size and
// modification time are unchanged. Failures are not kept; a file whose stamp cannot be
// read is probed every time.
Result<Probe> probe_media_once(const std::filesystem::path& tool, const std::filesystem::path& file);

}  // namespace dubdesk
