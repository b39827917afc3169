#pragma once
// Model tables for the tests: the JSON form dubdesk-invoke --catalogue reads,
//   {"packs": [{"id", "licence", "files": [{"name", "url", "sha256", "size"}]}]},
// where a file named in several packs is one record (its fields must agree).
#include <optional>
#include <string>

#include "auto/catalogue.hpp"
#include "core/json/json.hpp"

namespace dubdesk::testing {

// The table, or the text of the first fault found.
tl::expected<Catalogue, std::string> catalogue_from_json(const Json& document);

}  // namespace dubdesk::testing
