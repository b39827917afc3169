#include "shell/run_app.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/app_folders.hpp"
#include "app/dispatcher.hpp"
#include "app/setup.hpp"
#include "library/studio.hpp"
#include "media/media_server.hpp"
#include "media/serve_media.hpp"
#include "shell/automation.hpp"
#include "shell/big_stack.hpp"
#include "shell/context.hpp"
#include "shell/folders.hpp"
#include "shell/origin.hpp"
#include "shell/shell.hpp"

namespace dubdesk {
namespace {

// Start-up has no recovery: the message goes to standard error and the process aborts.
[[noreturn]] void panic(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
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

  // Project media goes over loopback HTTP; its origin goes into the page policy, so the
  // listener exists before the context is built. Without it the studio still runs, and
  // pages see an empty media base address.
  // Like the shell, it stays until the process ends.
  static MediaServer* media = nullptr;
  if (auto started = MediaServer::start(
          [](MediaRequest& request) { serve_media(request, kMediaPageOrigins); })) {
    media = started->release();
  } else {
    std::fprintf(stderr, "the media server failed to start: %s\n",
                 error_text(started.error()).c_str());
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
    std::fprintf(stderr, "the generated context failed during creation: %s\n",
                 error_text(context->error()).c_str());
    return 101;
  }

  if (!gtk_init_check(&argc, &argv)) panic("the studio window failed to start: no display");
  auto data_folder = default_data_folder();
  if (!data_folder) panic("the studio window failed to start: " + error_text(data_folder.error()));

  ShellOptions options;
  options.context = &**context;
  options.handler = handle_invoke;
  options.setup = [](AppHandle& app) {
    auto set = setup_app(app);
    if (set && media) media->use_studio(app.state.get<Studio>());
    return set;
  };
  options.data_folder = *data_folder;
  options.runtime_folder = user_runtime_folder(*data_folder);
  options.automation = automation;
  // Command bodies may still run when the loop ends; the shell stays until the process ends.
  auto* shell = new Shell(std::move(options));
  // Every page learns the base address at document start (window.__dubdesk.mediaBase).
  if (media) shell->set_media_base(media->base_address());
  auto started = shell->start();
  if (!started) panic(started.error());
  if (*started == Shell::Started::Secondary) return 0;
  shell->run();
  shell->main_thread()->stop();
  return 0;
}

}  // namespace dubdesk
