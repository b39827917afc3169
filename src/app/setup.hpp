#pragma once
#include "core/command/app_handle.hpp"
#include "core/error.hpp"

namespace dubdesk {

// Runs once after the shell has created its windows and before its event loop: resolves
// the folders, reads settings.json, finds ffmpeg and registers every managed state.
Status setup_app(AppHandle& app);

}  // namespace dubdesk
