/*
 * Reduces a web view's permission request to a kind and a page address, and lets mic_gate_decide
 * judge those two without WebKit. Allow grants the request and ends the signal; otherwise the
 * handler returns FALSE.
 */
#include "shell/mic_gate.hpp"

#include <webkit2/webkit2.h>

#include <string>

#include "shell/origin.hpp"

namespace dubdesk {
namespace {

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  PermissionAsk ask;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // The camera is tested first, because one request can ask for both devices and must then not
    // pass as a microphone request.
    ask.kind = webkit_user_media_permission_is_for_video_device(media)   ? PermissionKind::Camera
               : webkit_user_media_permission_is_for_audio_device(media) ? PermissionKind::Microphone
                                                                         : PermissionKind::Other;
  } else {
    ask.kind = PermissionKind::Other;
  }
  if (const char* uri = webkit_web_view_get_uri(view)) ask.uri = uri;
  if (mic_gate_decide(ask) != GateDecision::Allow) return FALSE;  // default handling
  webkit_permission_request_allow(request);
  return TRUE;
}

}  // namespace

GateDecision mic_gate_decide(const PermissionAsk& ask) {
  if (!ask.kind || !ask.uri || *ask.kind != PermissionKind::Microphone) {
    return GateDecision::Default;
  }
  const std::string prefix = std::string(kAppOrigin) + "/";
  return ask.uri->starts_with(prefix) ? GateDecision::Allow : GateDecision::Default;
}

void install_mic_gate(WebKitWebView* view) {
  if (view == nullptr) return;
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}  // namespace dubdesk
