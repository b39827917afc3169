#pragma once
// The microphone gate: the embedded application's own pages get the microphone without a
// prompt; every other permission request keeps the web view's default handling.
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace dubdesk {

enum class PermissionKind { Microphone, Camera, Other };

struct PermissionAsk {
  std::optional<PermissionKind> kind;  // none when it cannot be read
  std::optional<std::string> uri;      // the address of the page that asks
};

enum class GateDecision { Allow, Default };

// Allow exactly a microphone request (no camera) whose page address begins, byte for
// byte, with the application's origin followed by "/".
GateDecision mic_gate_decide(const PermissionAsk& ask);

// Adds the gate as the web view's handler of permission requests.
void install_mic_gate(WebKitWebView* view);

}  // namespace dubdesk
