/*
 * Answers one request for an embedded page or resource: the path picks an asset entry, its bytes
 * are decompressed, and an HTML reply also carries the content security policy.
 */
#include <webkit2/webkit2.h>

#include "shell/csp.hpp"
#include "shell/scheme_reply.hpp"
#include "shell/schemes.hpp"
#include "shell/shell.hpp"

namespace dubdesk {

void on_app_request(WebKitURISchemeRequest* request, void* data) {
  Shell& shell = *static_cast<Shell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A null path counts as an empty one and yields the index page.
  const AssetEntry* entry = resolve_asset(*shell.context().assets, path != nullptr ? path : "");
  auto bytes = entry != nullptr ? decompress_asset(*entry)
                                : Unexpected(error_internal("no /index.html"));
  if (!bytes) {
    const std::string text = error_text(bytes.error());
    finish_scheme_request(request, IpcResponse{500, "text/plain", {text.begin(), text.end()}});
    return;
  }
  const std::string_view type = asset_content_type(entry->path);
  ExtraHeaders headers;
  if (type == "text/html") {
    std::vector<std::string> hashes;
    // The hash lets the script kept for this window run under the policy; without a window the
    // list stays empty and the policy goes out unchanged.
    if (ShellWindow* window = shell.window_of_view(webkit_uri_scheme_request_get_web_view(request))) {
      hashes.push_back(window->page_script_hash);
    }
    headers.emplace_back("Content-Security-Policy",
                         policy_with_script_hashes(shell.context().content_security_policy, hashes));
  }
  finish_scheme_request(request, IpcResponse{200, std::string(type), std::move(*bytes)}, headers);
}

}  // namespace dubdesk
