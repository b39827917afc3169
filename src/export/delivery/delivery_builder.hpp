#pragma once
// The voice delivery's plan: from a processed project, every clip with its delivered name,
// length and flags, the lines still missing, the raw takes and what an earlier delivery in
// the destination it would replace. The first failing step or line ends the run, so no
// partial plan is ever answered.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "export/delivery/delivery_records.hpp"
#include "library/studio.hpp"
#include "project/project_claim.hpp"

namespace dubdesk {

// What the common steps work out; the claim holds the project busy while it lives.
struct PreparedDelivery {
  explicit PreparedDelivery(ProjectClaim held) : claim(std::move(held)) {}
  ProjectClaim claim;
  std::filesystem::path project_folder;
  std::filesystem::path destination;  // as chosen
  Json project;                       // null when project.json is absent
  Json script;
  Json cues;
  Timecode timecode;
  std::int64_t origin_offset = 0;  // the film's timecode origin in samples at 48 kHz
  double fps = 24;
  RoleMap roles;
  std::string created;  // utc_timestamp
  std::uint64_t revision = 1;
  std::string template_text;
  std::vector<PlanFile> files;
  std::vector<RawTake> raw_takes;
  std::vector<std::string> missing;
  std::vector<std::string> duplicates;
};

// The common steps of both modes, the destination folder created (with its parents) and
// refused with "delivery.ownFolder" when it is or lies in the project folder.
Result<PreparedDelivery> prepare_delivery(Studio& studio, std::string_view id,
                                          const std::filesystem::path& destination,
                                          const PackageOptions& options);

// Plan mode: the plan object {"dest", "rev", "template", "files", "duplicates", "missing",
// "replaces"}; lengths come from the WAV headers alone.
Result<Json> stems_package_plan(Studio& studio, std::string_view id,
                                const std::filesystem::path& destination,
                                const PackageOptions& options);

}  // namespace dubdesk
