/*
 * Condenses a project's stored manifest into a small JSON object and folds failures into one null.
 */
#include "package/exchange_summary.hpp"

#include <cmath>

#include "package/manifest.hpp"
#include "package/package_reader.hpp"

namespace dubdesk {

Json project_exchange_info(const std::filesystem::path& project) {
  auto manifest = read_manifest(project / "exchange.json");
  // Tested left to right: read failed, nothing read, rules broken; each dereference relies on the
  // test before it.
  if (!manifest || !*manifest || !validate_manifest(**manifest)) return nullptr;
  Json roles = Json::array();
  for (const ManifestRole& role : (*manifest)->roles) roles.push_back(role_to_value(role));
  const auto& preroll = (*manifest)->preroll;
  return Json{{"source", (*manifest)->source.title},
              {"roles", std::move(roles)},
              {"preroll", preroll && std::isfinite(*preroll) ? Json(*preroll) : Json(nullptr)}};
}

}  // namespace dubdesk
