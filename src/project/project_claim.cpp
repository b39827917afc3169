/*
 * Keeps an id in a shared set for as long as a movable claim object lives. claim_project inserts
 * the id; destroying the claim, or moving another one into it, erases the id and wakes the
 * waiters. The claim holds a bare pointer, so the registry must outlive it.
 */
#include "project/project_claim.hpp"

#include <utility>

namespace dubdesk {

ProjectClaim::ProjectClaim(ProjectRegistry& registry, std::string id)
    : registry_(&registry), id_(std::move(id)) {}

ProjectClaim::ProjectClaim(ProjectClaim&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)), id_(std::move(other.id_)) {}

ProjectClaim& ProjectClaim::operator=(ProjectClaim&& other) noexcept {
  if (this != &other) {
    release();
    registry_ = std::exchange(other.registry_, nullptr);
    id_ = std::move(other.id_);
  }
  return *this;
}

ProjectClaim::~ProjectClaim() { release(); }

void ProjectClaim::release() noexcept {
  if (registry_ == nullptr) return;
  ProjectRegistry* registry = std::exchange(registry_, nullptr);
  {
    auto busy = registry->busy.lock();
    if (!busy) return;
    (*busy)->erase(id_);
  }
  // Called after the busy lock is let go, so a woken waiter does not block on it.
  registry->wake_claim_waiters();
}

Result<ProjectClaim> claim_project(ProjectRegistry& registry, std::string_view id) {
  {
    auto busy = registry.busy.lock();
    if (!busy) return Unexpected(std::move(busy.error()));
    // The insertion is also the test: it reports false for an id already in the set, so two
    // callers cannot both claim it.
    if (!(*busy)->emplace(id).second) return Unexpected(error_new(ErrorCode::ProjectBusy));
  }
  return ProjectClaim(registry, std::string(id));
}

}  // namespace dubdesk
