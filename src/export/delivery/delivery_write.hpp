#pragma once
// The voice delivery in write mode: the plan worked out again from the project as it is
// now, written into a fresh staging folder inside the destination, installed, and the
// staging folder removed. Nothing is installed unless every file was written.
#include <filesystem>
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "export/delivery/delivery_records.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// {"dest", "clips", "carried", "rev", "aside"}; "aside" is null when nothing was set aside.
// Besides the plan's failures: "template.duplicates" ("names": the repeated paths joined by
// ", ") before anything is written, the staging folder's, the writer's and the install's.
Result<Json> stems_package_write(Studio& studio, std::string_view id,
                                 const std::filesystem::path& destination,
                                 const PackageOptions& options, const DeliveryProgress& progress);

}  // namespace dubdesk
