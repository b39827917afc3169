#pragma once
// Answering a request of the app or ipc scheme.
#include <string>
#include <utility>
#include <vector>

#include "shell/ipc_wire.hpp"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace dubdesk {

using ExtraHeaders = std::vector<std::pair<std::string, std::string>>;

void finish_scheme_request(WebKitURISchemeRequest* request, IpcResponse response,
                           const ExtraHeaders& headers = {});

// An ipc reply, readable by the application's origin.
void finish_ipc_request(WebKitURISchemeRequest* request, const Reply& reply);

}  // namespace dubdesk
