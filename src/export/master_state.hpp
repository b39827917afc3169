#pragma once
// Whether a project has a master for a delivery profile and whether it is still current,
// what must be processed first, and whether the premaster can carry the separated
// originals: all from the files as they are, rendering and writing nothing.
#include <string_view>

#include "auto/catalogue.hpp"
#include "core/error.hpp"
#include "core/json/json.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// {"premaster", "fingerprint", "missing", "stale", "master", "originals"}; "originals" is
// "noBed" without a probe or a heard bed of the original film, else the stems' state
// ("none", "stale", or null when ready). Claims nothing, recovers nothing and sends no
// event, so it may run while another job holds the project; the catalogue names the models
// whose stems count. The errors of project_dir, delivery_profile, load_project_bundle and a lenient
// mix_render_plan, in that order.
Result<Json> master_state(const Studio& studio, const Catalogue& catalogue, std::string_view id,
                          std::string_view profile);

}  // namespace dubdesk
