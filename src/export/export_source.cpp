/*
 * Gathers what an export needs before it renders and returns it as one value that carries the
 * project's claim. open_export_source claims the project and passes it to open_claimed_source,
 * which loads the bundle and then plans the mix from it. The first step that fails ends the chain
 * with its error.
 */
#include "export/export_source.hpp"

#include <utility>

#include "library/processed_recovery.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {

Result<ClaimedProject> claim_export_project(Studio& studio, std::string_view id) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  auto claim = claim_project(studio, id);
  if (!claim) return Unexpected(std::move(claim).error());
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  // Comes after the claim, so the folder is held while it is recovered, and before a bundle is
  // loaded, so open_claimed_source reads the recovered state.
  if (auto recovered = recover_processed_folder(*folder); !recovered) {
    return Unexpected(std::move(recovered).error());
  }
  return ClaimedProject{std::move(*folder), std::move(*claim), *studio.ffmpeg};
}

Result<ExportSource> open_export_source(Studio& studio, const Catalogue& catalogue, std::string_view id,
                                        bool strict) {
  auto project = claim_export_project(studio, id);
  if (!project) return Unexpected(std::move(project).error());
  return open_claimed_source(studio, catalogue, std::move(*project), strict);
}

Result<ExportSource> open_claimed_source(Studio& studio, const Catalogue& catalogue, ClaimedProject project,
                                         bool strict) {
  auto bundle = load_project_bundle(project.folder);
  if (!bundle) return Unexpected(std::move(bundle).error());
  auto plan = mix_render_plan(studio, catalogue, project.folder, *bundle, strict, std::nullopt);
  if (!plan) return Unexpected(std::move(plan).error());
  return ExportSource{std::move(project.folder), std::move(project.claim), std::move(project.tool),
                      std::move(*bundle), std::move(*plan)};
}

}  // namespace dubdesk
