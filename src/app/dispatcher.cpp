/*
 * Carries a call from the shell to its command body and settles the reply. The call moves into a
 * Task, the runtime picks the thread by the command's mode, and run() prepares the command, runs
 * it and turns an exception into an error reply. The caller gets the call back only when its name
 * is outside the set.
 */
#include "app/dispatcher.hpp"

#include <exception>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "app/command_names.hpp"
#include "app/commands.hpp"
#include "app/unbuilt_commands.hpp"
#include "core/command/resolve.hpp"
#include "core/diagnostics.hpp"

namespace dubdesk {
namespace {

struct Task {
  const CommandEntry* entry;  // null: the command is not in this build
  Invocation call;
};

std::string failure_text(std::string_view command) {
  try {
    // Rethrows the exception now being handled, so this function may be called only from within a
    // catch block; with no active exception the program would terminate.
    throw;
  } catch (const std::exception& failure) {
    return fmt::format("command {} panicked: {}", command, failure.what());
  } catch (...) {
    return fmt::format("command {} panicked", command);
  }
}

void run(AppHandle& app, Task& task) {
  PendingReply* reply = task.call.reply.get();
  if (reply == nullptr) return;
  if (task.entry == nullptr) {
    resolve_with_json(*reply, Unexpected(error_unavailable()));
    return;
  }
  Result<Json> result;
  try {
    PreparedCommand prepared = task.entry->prepare(CommandEnv{app, task.call});
    // A call that cannot be prepared is refused with text rather than a JSON error, and its body
    // never runs.
    if (!prepared) {
      refuse_with_text(*reply, std::move(prepared.error()));
      return;
    }
    result = (*prepared)();
  } catch (...) {
    const std::string text = failure_text(task.call.name);
    diagnostics("dubdesk::app")->error("{}", text);
    result = Unexpected(error_from_text_of(text));
  }
  resolve_with_json(*reply, std::move(result));
}

}  // namespace

std::optional<Invocation> dispatch_command(CommandRuntime& runtime, const CommandTable& table,
                                           AppHandle& app, Invocation call) {
  if (!command_index(call.name)) return call;
  const CommandEntry* entry = table.find(call.name);
  // Shared with the lambda, so the reply can still be reached below when the runtime refuses the
  // job and drops the lambda.
  auto task = std::make_shared<Task>(Task{entry, std::move(call)});
  // Without an entry there is only an error to send, so no pool worker is taken up for it.
  const CommandMode mode = entry == nullptr ? CommandMode::Light : entry->mode;
  if (!runtime.run(mode, task->call.name, [&app, task] { run(app, *task); })) {
    if (task->call.reply) {
      resolve_with_json(*task->call.reply, Unexpected(error_internal("the studio is stopping")));
    }
  }
  return std::nullopt;
}

std::optional<Invocation> handle_invoke(CommandRuntime& runtime, AppHandle& app,
                                        Invocation call) {
  return dispatch_command(runtime, app_command_table(), app, std::move(call));
}

}  // namespace dubdesk
