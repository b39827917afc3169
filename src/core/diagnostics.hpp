#pragma once
// The diagnostics log: failures that are handled where they happen and reach no caller (a
// body that threw, a state that could not be saved on the way out, an event that could not
// be written) are logged here instead of vanishing. Every line goes to standard error and,
// while a forward is set (the session log), there too.
//
// Never log a secret: not the media server's per-run secret nor anything that carries it
// (its base address), no token, no key.
#include <functional>
#include <memory>
#include <string_view>

#include <spdlog/logger.h>

namespace dubdesk {

// The logger of one module path, e.g. "dubdesk::shell"; made on first use and shared by
// every thread.
std::shared_ptr<spdlog::logger> diagnostics(std::string_view module);

// Where each logged line goes besides standard error, as "<module> <level>: <message>".
// One forward at a time: setting one replaces the one before, none stops forwarding. It
// is called while the log holds its lock, so it must not log itself.
void forward_diagnostics(std::function<void(std::string_view)> forward);

}  // namespace dubdesk
