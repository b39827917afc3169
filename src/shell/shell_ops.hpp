#pragma once
// The shell's own operations that pages may call, by the names "shell:<set>:<op>" that the
// permission file config/permissions/shell.json grants. They act on the calling window
// unless their "label" argument names another one.
//   shell:event:listen {event}, shell:event:unlisten {event}
//   shell:event:emit_to {label, event, payload}   (no event name beginning "shell:")
//   shell:webview:create_window {label, path, title, width, height, …} (window_options.hpp)
//   shell:window:monitors → [monitor], shell:window:current_monitor → monitor or null
//     monitor: {name, x, y, width, height, workArea {x, y, width, height}, scale, primary}
//   shell:window:list → [label]
//   shell:window:close (asks the page's close guard), shell:window:destroy,
//   shell:window:show, shell:window:minimize, shell:window:toggle_maximize,
//   shell:window:is_maximized → bool, shell:window:is_fullscreen → bool,
//   shell:window:set_fullscreen {on}, shell:window:inner_size → {width, height},
//   shell:window:outer_position → {x, y}, shell:window:set_position {x, y},
//   shell:window:set_size {width, height}, shell:window:set_focus,
//   shell:window:start_dragging
// Events of the shell: "shell:window:resized" {label, width, height}, "shell:window:moved"
// {label, x, y}, "shell:window:destroyed" {label} to every listening window, and
// "shell:window:close-requested" {label} to the window itself; a document that listens to
// it guards its window's close (the window stays until the page destroys it).
#include <string>
#include <string_view>

#include "core/command/invocation.hpp"
#include "shell/ipc_wire.hpp"

namespace dubdesk {

class Shell;

inline constexpr std::string_view kShellOpPrefix = "shell:";
inline constexpr std::string_view kCloseRequestedEvent = "shell:window:close-requested";

// On the GTK thread; the call has passed the permission check.
Reply run_shell_op(Shell& shell, const std::string& caller, const IpcCall& call);

}  // namespace dubdesk
