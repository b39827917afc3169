#pragma once
// The booth window's own frame: a few operations on the calling window, answered with its
// state. Only the window labelled "booth" may use it.
#include <string_view>

#include "core/command/command_table.hpp"
#include "core/error.hpp"

namespace dubdesk {

inline constexpr std::string_view kBoothLabel = "booth";

// Passes only when the calling window's label is exactly "booth"; else "request.invalid"
// "booth window only".
Status require_booth_window(std::string_view window_label);

enum class BoothWindowOp { State, Minimize, ToggleMaximize, Fullscreen, Windowed, Close, Drag };

template <>
struct ArgDecoder<BoothWindowOp> {
  static constexpr std::string_view kType = "BoothWindowOp";
  static Decoded<BoothWindowOp> decode(const Json& value);
};

// {"full": in full screen, "maximized": maximized}, read after the operation; "close"
// answers both false without reading.
Result<Json> booth_window(CommandEnv& env, BoothWindowOp op);

}  // namespace dubdesk
