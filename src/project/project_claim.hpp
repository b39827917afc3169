#pragma once
// The claim that marks a project busy while a long operation rewrites or removes its files.
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "project/project_registry.hpp"

namespace dubdesk {

class ProjectClaim {
 public:
  ProjectClaim(ProjectClaim&& other) noexcept;
  ProjectClaim& operator=(ProjectClaim&& other) noexcept;
  ProjectClaim(const ProjectClaim&) = delete;
  ProjectClaim& operator=(const ProjectClaim&) = delete;
  // Takes the id out of the busy set; under a poisoned lock the id stays busy.
  ~ProjectClaim();

 private:
  friend Result<ProjectClaim> claim_project(ProjectRegistry& registry, std::string_view id);
  ProjectClaim(ProjectRegistry& registry, std::string id);
  void release() noexcept;

  ProjectRegistry* registry_;  // null once moved from
  std::string id_;
};

// A claim on the id (one that project_dir accepted); "project.busy" while another claim on
// it exists, "internal" "poisoned lock" when a holder of the busy lock failed.
Result<ProjectClaim> claim_project(ProjectRegistry& registry, std::string_view id);

}  // namespace dubdesk
