/*
 * Marks a project as in use by keeping its id in the studio's busy set for as long as a
 * ProjectClaim lives. The studio must outlive the claim, which holds a plain pointer to it.
 */
#include "library/project_claim.hpp"

#include <utility>

namespace dubdesk {

ProjectClaim::ProjectClaim(Studio& studio, std::string id)
    : studio_(&studio), id_(std::move(id)) {}

ProjectClaim::ProjectClaim(ProjectClaim&& other) noexcept
    : studio_(std::exchange(other.studio_, nullptr)), id_(std::move(other.id_)) {}

ProjectClaim& ProjectClaim::operator=(ProjectClaim&& other) noexcept {
  if (this != &other) {
    // Gives up the project held so far before taking over the other claim; otherwise its id would
    // stay in the busy set.
    release();
    studio_ = std::exchange(other.studio_, nullptr);
    id_ = std::move(other.id_);
  }
  return *this;
}

ProjectClaim::~ProjectClaim() { release(); }

void ProjectClaim::release() noexcept {
  if (studio_ == nullptr) return;
  // Clearing the pointer first makes a second release do nothing.
  Studio* studio = std::exchange(studio_, nullptr);
  auto busy = studio->busy.lock();
  if (busy) (*busy)->erase(id_);
}

Result<ProjectClaim> claim_project(Studio& studio, std::string_view id) {
  {
    auto busy = studio.busy.lock();
    if (!busy) return Unexpected(std::move(busy.error()));
    // emplace inserts nothing when the id is already there, so test and claim are one step under
    // the lock.
    if (!(*busy)->emplace(id).second) return Unexpected(error_new(ErrorCode::ProjectBusy));
  }
  return ProjectClaim(studio, std::string(id));
}

}  // namespace dubdesk
