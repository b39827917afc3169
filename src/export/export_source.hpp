#pragma once
// What every export of a project starts from: the project's folder, held busy by a claim
// for as long as the export lives, with what an interrupted processing left recovered, and
// for the exports of the mix the documents and the plan of their render.
#include <filesystem>
#include <string_view>

#include "auto/catalogue.hpp"
#include "core/error.hpp"
#include "export/mix_render_plan.hpp"
#include "library/studio.hpp"
#include "project/project_claim.hpp"
#include "session/project_bundle.hpp"

namespace dubdesk {

struct ClaimedProject {
  std::filesystem::path folder;
  ProjectClaim claim;
  std::filesystem::path tool;  // ffmpeg
};

// project_dir's, claim_project's, the tool's remembered start-up error and the recovery's,
// the first in that order.
Result<ClaimedProject> claim_export_project(Studio& studio, std::string_view id);

struct ExportSource {
  std::filesystem::path folder;
  ProjectClaim claim;
  std::filesystem::path tool;  // ffmpeg
  ProjectBundle bundle;
  MixRenderPlan plan;  // of the bundle's own mix
};

// The claimed project's bundle and its plan, `strict` as mix_render_plan takes it; the
// errors of claim_export_project, then the bundle's, then the plan's.
Result<ExportSource> open_export_source(Studio& studio, const Catalogue& catalogue, std::string_view id,
                                        bool strict);
// The same for a project claimed already, for the exports that judge their arguments once
// they hold it: the bundle's errors, then the plan's.
Result<ExportSource> open_claimed_source(Studio& studio, const Catalogue& catalogue, ClaimedProject project,
                                         bool strict);

}  // namespace dubdesk
