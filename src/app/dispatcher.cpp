#include "app/dispatcher.hpp"

#include <exception>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "app/blocking_pool.hpp"
#include "app/command_names.hpp"
#include "app/commands.hpp"
#include "app/unbuilt_commands.hpp"
#include "core/command/resolve.hpp"

namespace dubdesk {
namespace {

// Created on first use and kept for the life of the process: bodies may still be running
// while the process ends, so the threads are never joined from a static destructor.
struct Runtime {
  SerialQueue light;
  BlockingPool pool;
};

Runtime& runtime() {
  static Runtime* const instance = new Runtime();
  return *instance;
}

struct Task {
  const CommandEntry* entry;  // null: the command is not in this build
  Invocation call;
};

std::string failure_text(std::string_view command) {
  try {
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
    resolve_with_json(*reply, Unexpected(unavailable_command_error()));
    return;
  }
  Result<Json> result;
  try {
    PreparedCommand prepared = task.entry->prepare(CommandEnv{app, task.call});
    if (!prepared) {
      refuse_with_text(*reply, std::move(prepared.error()));
      return;
    }
    result = (*prepared)();
  } catch (...) {
    result = Unexpected(error_from_text_of(failure_text(task.call.name)));
  }
  resolve_with_json(*reply, std::move(result));
}

}  // namespace

std::optional<Invocation> dispatch_command(const CommandTable& table, AppHandle& app,
                                           Invocation call) {
  if (!command_index(call.name)) return call;
  const CommandEntry* entry = table.find(call.name);
  auto task = std::make_shared<Task>(Task{entry, std::move(call)});
  auto job = [&app, task] { run(app, *task); };
  if (entry == nullptr || entry->mode == CommandMode::Light) {
    runtime().light.post(std::move(job));
  } else {
    runtime().pool.submit(std::move(job));
  }
  return std::nullopt;
}

std::optional<Invocation> handle_invoke(AppHandle& app, Invocation call) {
  return dispatch_command(app_command_table(), app, std::move(call));
}

}  // namespace dubdesk
