#include "shell/events.hpp"

#include "core/json/writer.hpp"
#include "shell/shell.hpp"

namespace dubdesk {

void ShellEmitter::emit_all(std::string_view event, const Json& payload) {
  auto text = json_text(payload, JsonLayout::Compact);
  if (!text) return;  // not writable as JSON: dropped, like any failed delivery
  main_thread_->post([&shell = shell_, event = std::string(event), text = std::move(*text)] {
    shell.deliver_event_all(event, text);
  });
}

void ShellEmitter::emit_to(std::string_view window_label, std::string_view event,
                           const Json& payload) {
  auto text = json_text(payload, JsonLayout::Compact);
  if (!text) return;
  main_thread_->post([&shell = shell_, label = std::string(window_label),
                      event = std::string(event), text = std::move(*text)] {
    shell.deliver_event(label, event, text);
  });
}

}  // namespace dubdesk
