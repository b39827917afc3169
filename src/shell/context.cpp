/*
 * Gathers the generated identity, window settings, policy and grants into one context, after
 * checking that the asset table can serve an index page.
 */
#include "shell/context.hpp"

#include "generated/app_identity.hpp"
#include "shell/csp.hpp"
// The generated tables fill the types above.
#include "generated/app_context.hpp"

namespace dubdesk {

Result<AppContext> build_context(const AssetTable& assets, std::string_view media_origin) {
  if (find_asset(assets, "/index.html") == nullptr) {
    return Unexpected(error_internal("the asset table has no /index.html"));
  }
  AppContext context;
  context.product_name = identity::kProductName;
  context.version = identity::kVersion;
  context.identifier = identity::kIdentifier;
  context.main_window = generated::kMainWindow;
  // An empty origin leaves the configured policy untouched.
  context.content_security_policy =
      media_origin.empty() ? std::string(generated::kContentSecurityPolicy)
                           : policy_with_media_origin(generated::kContentSecurityPolicy, media_origin);
  context.grants = command_grants();
  // Only the address is kept, so the table must outlive the context.
  context.assets = &assets;
  return context;
}

}  // namespace dubdesk
