#pragma once
// Invokes commands in process exactly as the shell does: the window's permission check,
// then the dispatcher with the name, the JSON arguments or a raw body with its "x-"
// headers, and the calling window's label; a name the dispatcher hands back is refused as
// not found.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/command_runtime.hpp"
#include "core/command/app_handle.hpp"
#include "core/command/command_table.hpp"
#include "core/command/invocation.hpp"
#include "core/command/managed_state.hpp"
#include "support/host_doubles.hpp"

namespace dubdesk::testing {

struct ShellCall {
  std::string name;
  Json args = Json::object();
  std::optional<std::vector<std::uint8_t>> body;  // a raw-body call instead of args
  std::vector<Header> headers;
  std::string label = "main";
};

class InvokeHarness {
 public:
  // Calls go to the program's command table, or to `table` when one is given (it must
  // outlive the harness's calls).
  explicit InvokeHarness(const CommandTable* table = nullptr);
  // Stops as the application does at exit (stop()), then waits for any body still running.
  ~InvokeHarness();
  InvokeHarness(const InvokeHarness&) = delete;
  InvokeHarness& operator=(const InvokeHarness&) = delete;

  AppHandle& app() { return app_; }
  ManagedState& state() { return state_; }
  RecordingEmitter emitter;
  ScriptedDialogs dialogs;
  FakeChannels channels;
  FakeWindows windows;

  // Starts the call; `done` gets the reply on whichever thread settles it.
  void start(ShellCall call, std::function<void(Reply)> done);
  // Starts the call and waits for its reply. The bound only keeps a hung command from
  // holding the test forever: heavy calls under the sanitizers on a busy two-core machine
  // take tens of seconds, so it is not a measure of speed.
  Reply invoke(ShellCall call, std::chrono::seconds timeout = std::chrono::seconds(300));
  Reply invoke(std::string name, Json args = Json::object(), std::string label = "main");

  // The application's ordered stop over this harness's runtime and state: true when every
  // body had ended within the bound. Later calls answer "internal" without running.
  bool stop(std::chrono::milliseconds bound = std::chrono::seconds(10));

 private:
  const CommandTable* table_;
  ManagedState state_;
  AppHandle app_;
  CommandRuntime runtime_;  // last: it goes first, before what its bodies use
  bool stopped_ = false;
};

// The reply as the harness prints it: {"ok": value}, {"err": value}, or for raw bytes
// {"raw": {"contentType": text, "size": bytes}}.
Json reply_json(const Reply& reply);

// Runs one entry of the table on the calling thread, past the dispatcher: {"ok": result},
// {"err": error record}, {"refused": the refusal text}, or {"missing": name}. The call
// comes from the window with that label.
Json call_entry(const CommandTable& table, AppHandle& app, std::string_view name, Json args,
                std::string window_label = "");

// {"event": name, "to": target, "payload": value}.
Json event_json(const EmittedEvent& event);

}  // namespace dubdesk::testing
