/*
 * Runs one operation on the window that made the call and answers with the state read back
 * afterwards. The label is checked first, and the same label is then passed to each window call,
 * so the operation cannot reach another window. A failure at any step ends the command with the
 * shell's text turned into an AppError.
 */
#include "booth/booth_window.hpp"

#include <array>
#include <utility>

namespace dubdesk {
namespace {

// The names the page sends, matched exactly and with case. An operation without a row here cannot
// be requested, and the array's size has to grow with a new row.
constexpr std::array<std::pair<std::string_view, BoothWindowOp>, 7> kOps = {{
    {"state", BoothWindowOp::State},
    {"minimize", BoothWindowOp::Minimize},
    {"toggleMaximize", BoothWindowOp::ToggleMaximize},
    {"fullscreen", BoothWindowOp::Fullscreen},
    {"windowed", BoothWindowOp::Windowed},
    {"close", BoothWindowOp::Close},
    {"drag", BoothWindowOp::Drag},
}};

Json state_json(bool full, bool maximized) {
  Json state = Json::object();
  state["full"] = full;
  state["maximized"] = maximized;
  return state;
}

AppError shell_failure(const std::string& message) { return error_from_text_of(message); }

// State has nothing to do, since its answer is the reading that follows. Close is listed only to
// complete the switch, because booth_window answers it before coming here.
Windows::Done operate(Windows& windows, std::string_view label, BoothWindowOp op) {
  switch (op) {
    case BoothWindowOp::State:
    case BoothWindowOp::Close:
      return {};
    case BoothWindowOp::Minimize:
      return windows.minimize(label);
    case BoothWindowOp::ToggleMaximize: {
      // There is no toggle call in use here, so the present state is read and its opposite set; if
      // the reading fails, nothing is changed.
      auto maximized = windows.is_maximized(label);
      if (!maximized) return tl::unexpected(maximized.error());
      return windows.set_maximized(label, !*maximized);
    }
    case BoothWindowOp::Fullscreen:
      return windows.set_fullscreen(label, true);
    case BoothWindowOp::Windowed:
      return windows.set_fullscreen(label, false);
    case BoothWindowOp::Drag:
      return windows.start_dragging(label);
  }
  return {};
}

}  // namespace

Status require_booth_window(std::string_view window_label) {
  if (window_label != kBoothLabel) return Unexpected(error_invalid("booth window only"));
  return {};
}

Decoded<BoothWindowOp> ArgDecoder<BoothWindowOp>::decode(const Json& value) {
  if (!value.is_string()) return tl::unexpected(reason_expected("a string", value));
  const auto& text = value.get_ref<const std::string&>();
  for (const auto& [name, op] : kOps) {
    if (text == name) return op;
  }
  return tl::unexpected(reason_unknown_variant(text));
}

Result<Json> booth_window(CommandEnv& env, BoothWindowOp op) {
  const std::string_view label = env.call.window_label;
  if (auto sender = require_booth_window(label); !sender) return Unexpected(std::move(sender.error()));
  Windows& windows = env.app.windows;
  // Close is answered early so that no state is read from a window that may already be going away.
  if (op == BoothWindowOp::Close) {
    if (auto closed = windows.request_close(label); !closed) {
      return Unexpected(shell_failure(closed.error()));
    }
    return state_json(false, false);
  }
  if (auto done = operate(windows, label, op); !done) return Unexpected(shell_failure(done.error()));
  // Read after the operation, not derived from it, so the answer is what the window system reports
  // at that moment. If a reading fails, the command fails although the operation has already been
  // carried out.
  auto full = windows.is_fullscreen(label);
  if (!full) return Unexpected(shell_failure(full.error()));
  auto maximized = windows.is_maximized(label);
  if (!maximized) return Unexpected(shell_failure(maximized.error()));
  return state_json(*full, *maximized);
}

}  // namespace dubdesk
