#pragma once
// The metadata that an imported take carries into the studio's project.
#include <cstdint>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "package/manifest.hpp"
#include "takes/take_meta.hpp"

namespace dubdesk {

// The take member's bytes; "exchange.corrupt" "no takes/<file>" when the package lacks it.
Result<std::string> take_member_bytes(std::optional<std::string> member, const ManifestTake& take);

// A package take's metadata as the project stores it: the recording's own fields kept;
// the film position ("filmStart", "measured", "nudge", "clock") only from this very
// project; "created" the import's time when absent; "rev" only when the script has
// reached it; "author" the manifest's; "batch" this import's; what the studio derives
// from its own work (kind, recipe, parts, source, edits, breaths, tone) dropped. Rate,
// digest and qc are staging's to fill in.
TakeMeta imported_take_meta(const TakeMeta& meta, bool same, const std::optional<std::string>& author,
                            const std::string& batch, std::uint32_t revision);

// The metadata of a file from a folder: its name (cut to 500 characters) as the note, the
// import's time, the line's text key of its "text", the script's revision and the batch.
TakeMeta folder_take_meta(const std::string& name, const Json& line, std::uint32_t revision,
                          const std::string& batch);

}  // namespace dubdesk
