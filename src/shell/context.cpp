#include "shell/context.hpp"

#include "generated/app_identity.hpp"
#include "shell/csp.hpp"
// The generated tables fill the types above.
#include "generated/app_context.hpp"

namespace dubdesk {
namespace {

std::vector<std::string> split_blanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

Result<AppContext> build_context(const AssetTable& assets, std::string_view media_origin) {
  if (find_asset(assets, "/index.html") == nullptr) {
    return Unexpected(error_internal("the asset table has no /index.html"));
  }
  AppContext context;
  context.product_name = identity::kProductName;
  context.version = identity::kVersion;
  context.identifier = identity::kIdentifier;
  context.main_window = generated::kMainWindow;
  context.content_security_policy =
      media_origin.empty() ? std::string(generated::kContentSecurityPolicy)
                           : policy_with_media_origin(generated::kContentSecurityPolicy, media_origin);
  for (const GrantRow& row : generated::kGrants) {
    context.grants.emplace(std::string(row.command), split_blanks(row.windows));
  }
  context.assets = &assets;
  return context;
}

}  // namespace dubdesk
