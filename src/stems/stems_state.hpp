#pragma once
// Whether a project's separated stems are complete and still belong to its current bed
// source and a known model.
#include <filesystem>
#include <optional>
#include <string_view>

#include "auto/catalogue.hpp"
#include "core/error.hpp"
#include "library/studio.hpp"

namespace dubdesk {

enum class SeparationState { None, Stale, Ready };

// "none", "stale", "ready".
std::string_view separation_state_text(SeparationState state);

// None without a readable record or without any of the three stem files (regular files);
// ready when the record's "v" is 1, its "source" equals `key` byte for byte and its "model"
// is one of the catalogue's separation models (separation_model_digests); stale otherwise,
// also without a key.
SeparationState stems_state(const std::filesystem::path& project,
                            std::optional<std::string_view> key, const Catalogue& catalogue);

// The state of the project's stems against its current bed source (bed_source of its
// film.json, null when absent). The errors of project_dir, of reading film.json and of
// bed_source; a damaged stems record is no error but "none".
Result<SeparationState> separation_state(const Studio& studio, const Catalogue& catalogue,
                                         std::string_view id);

}  // namespace dubdesk
