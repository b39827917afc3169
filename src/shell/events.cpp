/*
 * Turns an event's payload into compact JSON text on the emitting thread, then posts a task that
 * has the shell deliver it to one window or to all. The caller's payload is read only during the
 * call.
 */
#include "shell/events.hpp"

#include <optional>
#include <string>

#include "core/diagnostics.hpp"
#include "core/json/writer.hpp"
#include "shell/shell.hpp"

namespace dubdesk {

namespace {

// A payload that is not writable as JSON is dropped, like any failed delivery.
std::optional<std::string> payload_text(std::string_view event, const Json& payload) {
  auto text = json_text(payload, JsonLayout::Compact);
  if (!text) {
    diagnostics("dubdesk::shell")
        ->error("the event {} was dropped: {}", event, text.error().message);
    return std::nullopt;
  }
  return std::move(*text);
}

}  // namespace

void ShellEmitter::emit_all(std::string_view event, const Json& payload) {
  auto text = payload_text(event, payload);
  if (!text) return;
  // The task can run after this call has returned, so it owns its name and text. The shell is held
  // by reference, so main_thread_ must be stopped before the shell goes.
  main_thread_->post([&shell = shell_, event = std::string(event), text = std::move(*text)] {
    shell.deliver_event_all(event, text);
  });
}

void ShellEmitter::emit_to(std::string_view window_label, std::string_view event,
                           const Json& payload) {
  auto text = payload_text(event, payload);
  if (!text) return;
  main_thread_->post([&shell = shell_, label = std::string(window_label),
                      event = std::string(event), text = std::move(*text)] {
    shell.deliver_event(label, event, text);
  });
}

}  // namespace dubdesk
