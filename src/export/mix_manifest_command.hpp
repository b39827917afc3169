#pragma once
// The mix view's manifest: the plan of the stored mix, or of the mix the page is editing.
#include <optional>
#include <string_view>

#include "auto/catalogue.hpp"
#include "core/error.hpp"
#include "core/json/json.hpp"
#include "library/studio.hpp"
#include "mix/mix_document.hpp"

namespace dubdesk {

// The manifest of the project's plan in its JSON form. A given mix is checked against the
// script and pruned, then planned in place of the stored one; nothing is written. The
// errors of project_dir, load_project_bundle, check_mix and mix_render_plan.
Result<Json> mix_manifest(const Studio& studio, const Catalogue& catalogue, std::string_view id,
                          std::optional<Mix> mix);

}  // namespace dubdesk
