#pragma once
// The commit step of a mix export: under the project's lock the mix is planned again from
// the current documents, and the rendered file is moved into place only when the plan is
// the one the export rendered; a save made during the render makes the export stale.
#include <filesystem>
#include <functional>
#include <string>

#include "core/error.hpp"
#include "session/project_bundle.hpp"

namespace dubdesk {

// Plans the mix of the project from a freshly loaded bundle and gives the plan's
// fingerprint; the mix export passes its planner (without requiring the original film
// and without a replacement mix).
using MixReplanner =
    std::function<Result<std::string>(const std::filesystem::path& folder, const ProjectBundle&)>;

struct MixExportCommit {
  MixReplanner replan;
  std::string fingerprint;         // of the plan the rendered file was made from
  std::filesystem::path target;    // the file the export produces
  std::string format;              // the export's file format ("wav", "mp3", "mp4")
  std::filesystem::path rendered;  // the finished render, beside the target
};

// Loads the bundle, replans, and on an unchanged fingerprint commits the rendered file
// over the target (commit_file: a failure leaves the target as it was and removes the
// render). "mix.stale" when the plan changed; "file.busy" when a folder stands at the
// target; "file.writeFailed" when the rendered file cannot be renamed otherwise.
Status load_project_bundle_and_render(const std::filesystem::path& folder,
                                      const MixExportCommit& commit);

}  // namespace dubdesk
