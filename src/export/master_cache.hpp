#pragma once
// A master already made: its 24-bit WAV and report in the project's "master" folder, both
// named by the master's fingerprint.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/json/json.hpp"

namespace dubdesk {

// The report "<fingerprint>.json" as parsed, whatever its shape, when "<fingerprint>.wav"
// is a regular file beside it; none without the WAV, without the report, or when the report
// cannot be read or parsed.
std::optional<Json> find_cached_master(const std::filesystem::path& project,
                                       std::string_view fingerprint);

// The first report of the "master" folder, in listing order, that stands: a file named
// "*.json" (exactly) holding an object whose "v" is the integer 3 and whose "file" (a path
// from the project folder, "-" when it is no text) is a regular file. None when no entry
// stands or the folder cannot be listed; never fails. The render that replaces the
// folder's files may run meanwhile: a report whose master is not there yet is passed over.
std::optional<Json> find_master_report(const std::filesystem::path& project);

}  // namespace dubdesk
