#pragma once
// The preview of one take while a recipe is adjusted: the take through the whole chain, the
// take unprocessed at the same level, and what the clean-up removes, each cached by a key
// of everything it depends on under the project's "processed/preview".
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// {"fx", "raw", "fxKey", "cached", "ref", "removed", "log"}. A request with a generation
// raises the studio's preview generation to it (never lowers it) and is cancelled once a
// higher one is stored; "take.missing" ("take") for a name that is no take of the project.
Result<Json> render_preview_task(Studio& studio, std::string_view id, std::string_view take,
                                 const Json& fx, std::optional<std::uint64_t> generation);

// Raises the cell to the generation unless it holds a higher one already.
void store_preview_generation(std::atomic<std::uint64_t>& cell, std::uint64_t generation);

}  // namespace dubdesk
