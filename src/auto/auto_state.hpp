#pragma once
// The managed state of the automation, model, proofing and separation jobs.
#include <filesystem>
#include <memory>
#include <utility>

#include "core/guarded.hpp"
#include "core/job/job_ticket.hpp"

namespace dubdesk {

struct Auto {
  Auto(std::filesystem::path default_models_dir, std::filesystem::path settings_file,
       std::filesystem::path models_dir)
      : default_models_dir(std::move(default_models_dir)),
        settings_file(std::move(settings_file)),
        models_dir(std::move(models_dir)) {}

  const std::filesystem::path default_models_dir;
  const std::filesystem::path settings_file;
  // The cancel counters of the automation jobs and of the proofing jobs.
  const JobCounter job_counter;
  const JobCounter proof_counter;
  // Read while jobs use the folder; written only by a move of the folder.
  Guarded<std::filesystem::path> models_dir;
};

// The models folder is the settings' "models" when it is an absolute path (its existence
// is not checked), else the default folder. No failure is reported.
std::shared_ptr<Auto> new_auto_state(const std::filesystem::path& settings_file,
                                      const std::filesystem::path& default_models_dir);

}  // namespace dubdesk
