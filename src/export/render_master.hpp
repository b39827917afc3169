#pragma once
// The command that masters a project for one delivery profile, or answers the stored report
// of a master made for the same fingerprint.
#include <string_view>

#include "auto/catalogue.hpp"
#include "core/error.hpp"
#include "core/job/job_ticket.hpp"
#include "core/host/emitter.hpp"
#include "core/json/json.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// Under the project's claim: the plan and fingerprint, the cached report when there is one
// (no event then), else the mix rendered into the work folder (70 % of the "export" job's
// "master" stage), the gain fitted at the limiter ceiling 0.5 dB under the profile's, 85 %,
// and export_master's report. The errors of every step; an unknown profile is
// "request.invalid", answered after the claim. The work folder goes on every path.
Result<Json> render_master(Studio& studio, const Catalogue& catalogue, Emitter& emitter,
                           const JobTicket& ticket, std::string_view id, std::string_view profile_id);

}  // namespace dubdesk
