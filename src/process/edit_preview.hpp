#pragma once
// The edit preview: a take rendered with an edit list into the preview cache, reused while
// neither the take file nor the list changes.
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "takes/take_records.hpp"

namespace dubdesk {

struct Studio;

// The preview's name in the cache: the take's stem, ".e", short_digest of the take file's
// stamp, "|" and the edit text, and ".wav".
std::string edit_preview_name(std::string_view take, const std::string& stamp,
                              const std::string& edit_text);

// Checks the request, then under the project's claim renders (or touches the existing)
// preview and answers ".cache/<name>", relative to "processed/preview".
Result<std::string> preview_edit_task(Studio& studio, std::string_view id, std::string_view take,
                                      std::span<const Edit> edits);

}  // namespace dubdesk
