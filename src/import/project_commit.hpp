#pragma once
// The last step of an import that builds a project from a film: its project.json written
// into the staging folder, and the folder moved into the library unless the import was
// cancelled meanwhile.
#include "core/error.hpp"
#include "core/job/job.hpp"
#include "library/project_record.hpp"
#include "library/studio.hpp"
#include "project/staging.hpp"

namespace dubdesk {

// The writer's error, the job's cancellation, then commit_staging_folder's errors under
// the project's id. The folder is removed on every failure.
Status commit_imported_project(const Studio& studio, StagingFolder staging, const Project& project,
                               const Job& job);

}  // namespace dubdesk
