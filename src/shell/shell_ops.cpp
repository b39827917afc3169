/*
 * Answers the shell's own operations, found by name in a table. run_shell_op packs the shell, the
 * caller's label and the arguments into an OpContext and passes it to the entry, which replies
 * with a value, null or a refusal. Entries that act on one window are wrapped by on_window: it
 * finds the window, runs the action and then checks whether the action's arguments failed. The
 * entries call GTK directly, so all of this belongs on the GTK thread.
 */
#include "shell/shell_ops.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <map>

#include "core/command/refusals.hpp"
#include "core/json/writer.hpp"
#include "shell/op_args.hpp"
#include "shell/shell.hpp"
#include "shell/shell_window.hpp"

namespace dubdesk {
namespace {

Json rectangle_json(const GdkRectangle& area) {
  Json json = Json::object();
  json["x"] = area.x;
  json["y"] = area.y;
  json["width"] = area.width;
  json["height"] = area.height;
  return json;
}

Json monitor_json(GdkMonitor* monitor, int index) {
  GdkRectangle geometry;
  GdkRectangle work_area;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  const char* model = gdk_monitor_get_model(monitor);
  Json json = Json::object();
  // The index counts from 0 and the fallback name from 1, so a first monitor without a model is
  // "monitor 1".
  json["name"] = model != nullptr ? std::string(model) : "monitor " + std::to_string(index + 1);
  // Position and size are merged into the top level of the object, while the work area, which
  // leaves out panels and docks, stays nested.
  json.update(rectangle_json(geometry));
  json["workArea"] = rectangle_json(work_area);
  // GDK gives both rectangles in application pixels; multiplied by this factor they become device
  // pixels.
  json["scale"] = gdk_monitor_get_scale_factor(monitor);
  json["primary"] = static_cast<bool>(gdk_monitor_is_primary(monitor));
  return json;
}

// Lives for one call and only refers to the shell, caller and JSON, so an operation must not keep
// it. args reads the same JSON and remembers a failed read, which lets an action return early and
// leave the refusal to on_window.
struct OpContext {
  Shell& shell;
  const std::string& caller;
  const Json& json;
  OpArgs args;
};

using Op = std::function<Reply(OpContext&)>;

Reply refused(const OpArgs& args) { return Reply::err(Json(args.refusal())); }

// The window the operation acts on: the caller's, or the one its "label" names.
ShellWindow* target(OpContext& op, std::string* failure) {
  // An absent label means the caller's own window; one that cannot be read as text is a refusal,
  // not a fall back to the caller.
  const auto label = op.args.optional<std::string>("label", op.caller);
  if (!label) {
    *failure = op.args.refusal();
    return nullptr;
  }
  ShellWindow* window = op.shell.window(*label);
  if (window == nullptr) *failure = "window `" + *label + "` not found";
  return window;
}

// An operation on one window, answering null or a value.
Op on_window(std::function<Json(OpContext&, ShellWindow&)> act) {
  return [act = std::move(act)](OpContext& op) {
    std::string failure;
    ShellWindow* window = target(op, &failure);
    if (window == nullptr) return Reply::err(Json(failure));
    // The action may destroy the window, as shell:window:destroy does, so the pointer must not be
    // used after this call.
    Json value = act(op, *window);
    // Actions return null when an argument is bad. This check replaces that null by the refusal,
    // so a new action needs no error path for its arguments.
    if (op.args.failed()) return refused(op.args);
    return Reply::ok(std::move(value));
  };
}

const std::map<std::string, Op, std::less<>>& operations() {
  // Built once, on the first call. The entries hold no shell or window of their own; both arrive
  // with each call.
  static const std::map<std::string, Op, std::less<>> table = {
      {"shell:event:listen",
       [](OpContext& op) {
         const auto event = op.args.required<std::string>("event");
         if (!event) return refused(op.args);
         // A caller whose window has closed in the meantime still gets a plain success, as nobody
         // is left to listen.
         if (ShellWindow* window = op.shell.window(op.caller)) op.shell.listen(*window, *event);
         return Reply::ok(nullptr);
       }},
      {"shell:event:unlisten",
       [](OpContext& op) {
         const auto event = op.args.required<std::string>("event");
         if (!event) return refused(op.args);
         if (ShellWindow* window = op.shell.window(op.caller)) op.shell.unlisten(*window, *event);
         return Reply::ok(nullptr);
       }},
      {"shell:event:emit_to",
       [](OpContext& op) {
         const auto label = op.args.required<std::string>("label");
         const auto event = op.args.required<std::string>("event");
         // Without a payload the listener receives null.
         const auto payload = op.args.optional<Json>("payload", Json());
         // Keeps a page from imitating events such as shell:window:destroyed. The refusal is only
         // recorded here and returned by the check below, together with missing arguments.
         if (event && event->starts_with(kShellOpPrefix)) {
           op.args.refuse("event", "the shell's own events cannot be sent");
         }
         if (op.args.failed()) return refused(op.args);
         auto text = json_text(*payload, JsonLayout::Compact);
         if (!text) return Reply::err(Json(json_error_text(text.error())));
         // The reply is null even when the label names no window or its page does not listen; the
         // sender is not told.
         op.shell.deliver_event(*label, *event, *text);
         return Reply::ok(nullptr);
       }},
      {"shell:webview:create_window",
       [](OpContext& op) {
         // The options are parsed from the raw arguments by their own reader, which brings its own
         // error text; op.args is not used here.
         auto options = window_options_from_args("shell:webview:create_window", op.json);
         if (!options) return Reply::err(Json(options.error()));
         if (auto opened = op.shell.open_window(*options); !opened) {
           return Reply::err(Json(error_text(opened.error())));
         }
         return Reply::ok(nullptr);
       }},
      {"shell:window:monitors",
       [](OpContext&) {
         Json list = Json::array();
         GdkDisplay* display = gdk_display_get_default();
         const int count = gdk_display_get_n_monitors(display);
         for (int i = 0; i < count; ++i) list.push_back(monitor_json(gdk_display_get_monitor(display, i), i));
         return Reply::ok(std::move(list));
       }},
      {"shell:window:current_monitor", on_window([](OpContext&, ShellWindow& window) -> Json {
         GdkDisplay* display = gdk_display_get_default();
         GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.window));
         // A window that has not been realized has no GDK window yet, so the answer is null.
         if (gdk == nullptr) return nullptr;
         GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk);
         const int count = gdk_display_get_n_monitors(display);
         // The search is for the index, which monitor_json needs for the fallback name.
         for (int i = 0; i < count; ++i) {
           if (gdk_display_get_monitor(display, i) == monitor) return monitor_json(monitor, i);
         }
         return nullptr;
       })},
      {"shell:window:list",
       [](OpContext& op) {
         Json list = Json::array();
         for (const std::string& label : op.shell.labels()) list.push_back(label);
         return Reply::ok(std::move(list));
       }},
      {"shell:window:close", on_window([](OpContext& op, ShellWindow& window) -> Json {
         // Null means the close was asked for, not that it happened: a page that listens for the
         // request may keep the window open.
         op.shell.close_window(window);
         return nullptr;
       })},
      {"shell:window:destroy", on_window([](OpContext& op, ShellWindow& window) -> Json {
         op.shell.destroy_window(window);
         return nullptr;
       })},
      {"shell:window:show", on_window([](OpContext&, ShellWindow& window) -> Json {
         gtk_widget_show(GTK_WIDGET(window.window));
         return nullptr;
       })},
      {"shell:window:minimize", on_window([](OpContext&, ShellWindow& window) -> Json {
         gtk_window_iconify(window.window);
         return nullptr;
       })},
      {"shell:window:toggle_maximize", on_window([](OpContext&, ShellWindow& window) -> Json {
         if (window.maximized) {
           gtk_window_unmaximize(window.window);
         } else {
           // GTK passes this on to the window manager, which may act later or not at all, so the
           // reply does not confirm the new state.
           gtk_window_maximize(window.window);
         }
         return nullptr;
       })},
      {"shell:window:is_maximized",
       on_window([](OpContext&, ShellWindow& window) -> Json { return window.maximized; })},
      {"shell:window:is_fullscreen",
       on_window([](OpContext&, ShellWindow& window) -> Json { return window.fullscreen; })},
      {"shell:window:set_fullscreen", on_window([](OpContext& op, ShellWindow& window) -> Json {
         const auto on = op.args.required<bool>("on");
         // The failed read is already recorded, so on_window answers with the refusal and not with
         // this null.
         if (!on) return nullptr;
         if (*on) {
           gtk_window_fullscreen(window.window);
         } else {
           gtk_window_unfullscreen(window.window);
         }
         return nullptr;
       })},
      {"shell:window:inner_size", on_window([](OpContext&, ShellWindow& window) -> Json {
         int width = 0, height = 0;
         gtk_window_get_size(window.window, &width, &height);
         return Json{{"width", width}, {"height", height}};
       })},
      {"shell:window:outer_position", on_window([](OpContext&, ShellWindow& window) -> Json {
         int x = 0, y = 0;
         // Uses the same reference point as gtk_window_move, so a position read here can be given
         // back to set_position.
         gtk_window_get_position(window.window, &x, &y);
         return Json{{"x", x}, {"y", y}};
       })},
      {"shell:window:set_position", on_window([](OpContext& op, ShellWindow& window) -> Json {
         const auto x = op.args.required<std::int64_t>("x");
         const auto y = op.args.required<std::int64_t>("y");
         if (x && y) gtk_window_move(window.window, static_cast<int>(*x), static_cast<int>(*y));
         return nullptr;
       })},
      {"shell:window:set_size", on_window([](OpContext& op, ShellWindow& window) -> Json {
         const auto width = op.args.required<std::int64_t>("width");
         const auto height = op.args.required<std::int64_t>("height");
         // Sizes from 1 to 100000 pass; 0 and 100001 are refused. GTK needs at least 1, and the
         // limit also keeps the casts to int below exact.
         if (width && height && (*width < 1 || *height < 1 || *width > 100000 || *height > 100000)) {
           op.args.refuse("width", "out of range");
         }
         // Covers missing values as well as the range, so both are present when they are read
         // here.
         if (!op.args.failed()) {
           gtk_window_resize(window.window, static_cast<int>(*width), static_cast<int>(*height));
         }
         return nullptr;
       })},
      {"shell:window:set_focus", on_window([](OpContext& op, ShellWindow& window) -> Json {
         op.shell.focus(window);
         return nullptr;
       })},
      {"shell:window:start_dragging", on_window([](OpContext& op, ShellWindow& window) -> Json {
         op.shell.start_dragging(window);
         return nullptr;
       })},
  };
  return table;
}

}  // namespace

Reply run_shell_op(Shell& shell, const std::string& caller, const IpcCall& call) {
  const auto& table = operations();
  const auto it = table.find(call.name);
  // A name without an entry gets an error reply and nothing is run.
  if (it == table.end()) return Reply::err(Json(refusal_not_found(call.name)));
  OpContext op{shell, caller, call.args, OpArgs(call.name, call.args)};
  return it->second(op);
}

}  // namespace dubdesk
