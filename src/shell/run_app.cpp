#include "shell/run_app.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_folders.hpp"
#include "app/dispatcher.hpp"
#include "app/setup.hpp"
#include "app/stop_app.hpp"
#include "core/diagnostics.hpp"
#include "library/studio.hpp"
#include "media/media_server.hpp"
#include "media/serve_media.hpp"
#include "shell/automation.hpp"
#include "shell/big_stack.hpp"
#include "shell/context.hpp"
#include "shell/folders.hpp"
#include "shell/origin.hpp"
#include "shell/session_bus.hpp"
#include "shell/shell.hpp"
#include "telemetry/telemetry.hpp"
#include "update/updates.hpp"

namespace dubdesk {
namespace {

// Start-up has no recovery: the message is logged and the process aborts.
[[noreturn]] void panic(const std::string& message) {
  diagnostics("dubdesk::app")->critical("{}", message);
  std::abort();
}

// The page origins that may read media across origins: the application itself, and the
// front end's development server.
const std::vector<std::string> kMediaPageOrigins = {std::string(kAppOrigin),
                                                    "http://127.0.0.1:5185"};

}  // namespace

int run_app(int argc, char** argv) {
  // Before the first thread starts: the environment is not safe to change beside others.
  const bool automation = automation_requested(argc, argv);
  if (!automation) clear_remote_inspector_environment();
  skip_bus_launch();

  // Project media goes over loopback HTTP; its origin goes into the page policy, so the
  // listener exists before the context is built. Without it the studio still runs, and
  // pages see an empty media base address.
  std::unique_ptr<MediaServer> media;
  if (auto started = MediaServer::start(
          [](MediaRequest& request) { serve_media(request, kMediaPageOrigins); })) {
    media = std::move(*started);
  } else {
    diagnostics("dubdesk::app")->error("the media server failed to start: {}",
                                       error_text(started.error()));
  }
  const std::string media_origin = media ? media->origin() : std::string();

  // The context is large; it is built on a thread with a stack big enough for it.
  static std::optional<Result<AppContext>> context;
  if (!run_on_thread_with_stack(kContextStackSize, [&] {
        context = build_context(product_assets(), media_origin);
      })) {
    panic("unable to create thread with 8MiB stack");
  }
  if (!*context) {
    diagnostics("dubdesk::app")->error("the generated context failed during creation: {}",
                                       error_text(context->error()));
    return 101;
  }

  if (!gtk_init_check(&argc, &argv)) panic("the studio window failed to start: no display");
  auto data_folder = default_data_folder();
  if (!data_folder) panic("the studio window failed to start: " + error_text(data_folder.error()));

  // Declared before the shell: the shell hands it calls until the shell is gone.
  CommandRuntime runtime;
  ShellOptions options;
  options.context = &**context;
  options.handler = [&runtime](AppHandle& app, Invocation call) {
    return handle_invoke(runtime, app, std::move(call));
  };
  // An installed update ends the loop and names the executable that takes over.
  std::optional<std::filesystem::path> restart_with;
  Shell* running = nullptr;
  options.setup = [&media, &restart_with, &running](AppHandle& app) {
    auto set = setup_app(app);
    if (set && media) {
      media->use_studio(app.state.get<Studio>());
      add_private_secret(*app.state.get<Telemetry>(), media->secret());
    }
    app.state.manage(std::make_shared<AppRestart>(AppRestart{
        [&restart_with, &running](const std::filesystem::path& executable) {
          restart_with = executable;
          running->quit();
        }}));
    return set;
  };
  options.data_folder = *data_folder;
  options.runtime_folder = user_runtime_folder(*data_folder);
  options.automation = automation;
  auto shell = std::make_unique<Shell>(std::move(options));
  running = shell.get();
  // Every page learns the base address at document start (window.__dubdesk.mediaBase).
  if (media) shell->set_media_base(media->base_address());
  auto started = shell->start();
  if (!started) panic(started.error());
  if (*started == Shell::Started::Secondary) return 0;
  shell->run();

  // The ordered stop. Bodies waiting for the GTK thread (a dialog) are let go first, as the
  // loop no longer runs.
  shell->main_thread()->stop();
  if (!stop_app(runtime, shell->app().state)) {
    // Bodies still use the shell and the runtime: neither can go while they run. The state
    // that must survive is stopped; the process ends here.
    std::fflush(nullptr);
    std::_Exit(1);
  }
  shell.reset();
  media.reset();
  if (restart_with) {
    execv(restart_with->c_str(), argv);
    diagnostics("dubdesk::app")->error("the new version did not start: {}", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace dubdesk
