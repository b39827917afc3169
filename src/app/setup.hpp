#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "auto/catalogue.hpp"
#include "core/command/app_handle.hpp"
#include "core/error.hpp"

namespace dubdesk {

// What setup takes from the machine, replaceable by the tests and the command-line harness.
struct SetupOptions {
  std::optional<std::filesystem::path> data_folder;  // none: default_data_folder()
  std::optional<std::filesystem::path> executable;   // none: the running executable
  std::optional<std::string> search_path;            // none: $PATH
  std::optional<std::string> service_base_url;       // none: the built-in service address
  std::optional<Catalogue> catalogue;                // none: the built-in model table
};

// Runs once after the shell has created its windows and before its event loop: resolves
// the folders, reads settings.json, finds ffmpeg and registers every managed state; with
// telemetry it installs the panic hook, and it starts the telemetry worker.
Status setup_app(AppHandle& app, const SetupOptions& options = {});

}  // namespace dubdesk
