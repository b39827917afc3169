/*
 * Condenses a project's exchange.json into its source title, roles and preroll, answering null
 * rather than an error when the file is absent, unreadable or invalid.
 */
#include "exchange/exchange_summary.hpp"

#include <cmath>

#include "core/files.hpp"
#include "exchange/manifest.hpp"

namespace dubdesk {

Json project_exchange_info(const std::filesystem::path& project) {
  auto document = read_json_file(project / "exchange.json", JsonReadOptions::strict());
  if (!document || !*document) return nullptr;
  auto manifest = manifest_from_value(**document);
  if (!manifest || !validate_manifest(*manifest)) return nullptr;
  Json roles = Json::array();
  for (const ManifestRole& role : manifest->roles) roles.push_back(role_to_value(role));
  // JSON has no NaN or infinity, so a non-finite preroll is reported as null, like an absent one.
  const bool preroll = manifest->preroll && std::isfinite(*manifest->preroll);
  return Json{{"source", manifest->source.title},
              {"roles", std::move(roles)},
              {"preroll", preroll ? Json(*manifest->preroll) : Json(nullptr)}};
}

}  // namespace dubdesk
