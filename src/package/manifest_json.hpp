#pragma once
// The JSON form of a manifest: the text written into a package and a project folder, and
// the strict reading of a project's own "exchange.json".
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "package/manifest.hpp"

namespace dubdesk {

// Members in their fixed order: "preroll", "author" only when present ("preroll" as a
// float, null when not finite), "takes" only when not empty, "added" only when true.
Json manifest_to_value(const Manifest& manifest);

// The pretty text, without a final line feed; "internal" ("detail") when the writer fails.
Result<std::string> manifest_to_json(const Manifest& manifest);

// The record read from the text, refusing a key given twice in any object; white space
// may follow the document, nothing else.
Read<Manifest> manifest_from_json(std::string_view text);

// Writes manifest_to_json and one line feed by write_file_atomic.
Status write_manifest_file(const std::filesystem::path& path, const Manifest& manifest);

}  // namespace dubdesk
