#pragma once
// The two URI schemes of the shell, registered on its web context with the shell as data.
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace dubdesk {

// app://localhost/…: the embedded web application, HTML pages with the security policy.
void on_app_request(WebKitURISchemeRequest* request, void* shell);

// ipc://localhost/NAME: command calls (ipc_wire.hpp), checked against the calling
// window's grants, then run as a shell operation or handed to the command handler.
void on_ipc_request(WebKitURISchemeRequest* request, void* shell);

}  // namespace dubdesk
