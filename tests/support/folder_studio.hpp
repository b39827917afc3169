#pragma once
// A studio kept entirely inside one test folder, and the project records its library holds.
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "library/studio.hpp"

namespace dubdesk::testing {

// Settings, models and the library ("library") inside `dir`; the tool is `ffmpeg`, by
// default a name in `dir` that is never run.
std::shared_ptr<Studio> folder_studio(const std::filesystem::path& dir,
                                      std::optional<Result<std::filesystem::path>> ffmpeg = {});

// A minimal valid project.json for the id, in the library of folder_studio(dir).
void write_project_record(const std::filesystem::path& dir, std::string_view id);

}  // namespace dubdesk::testing
