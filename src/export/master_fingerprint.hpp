#pragma once
// The name of a master: a digest of everything it depends on, so that an unchanged request
// finds the master already made.
#include <string>

#include "export/delivery_profile.hpp"
#include "export/mix_render_plan.hpp"

namespace dubdesk {

// Room tone fills the mix's pauses: the profile limits the noise floor and no bed is heard
// (the clip plan has none, or a muted one).
bool fills_room_tone(const DeliveryProfile& profile, const MixRenderPlan& plan);

// The SHA-1 text of: premaster "|" id "|" spec "|1|3", and where room tone fills the
// pauses "|no room" without usable room tone, else "|room " room key " " high-pass.
std::string master_fingerprint(const MixRenderPlan& plan, const DeliveryProfile& profile);

}  // namespace dubdesk
