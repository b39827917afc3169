/*
 * Writes project.json into the staging folder, then checks the job just before the move, so a
 * cancelled import never reaches the library.
 */
#include "import/project_commit.hpp"

#include <utility>

namespace dubdesk {

Status commit_imported_project(const Studio& studio, StagingFolder staging, const Project& project,
                               const Job& job) {
  if (auto written = write_project_json(staging.path() / "project.json", project); !written) return written;
  if (auto live = job.check(); !live) return live;
  return commit_staging_folder(studio, std::move(staging), project.id);
}

}  // namespace dubdesk
