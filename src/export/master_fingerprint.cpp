/*
 * Builds a master's name from the text of what shapes it, so that a change there leads to another
 * file name.
 */
#include "export/master_fingerprint.hpp"

#include "core/digest.hpp"

namespace dubdesk {

bool fills_room_tone(const DeliveryProfile& profile, const MixRenderPlan& plan) {
  return profile.noise && (!plan.clips.bed || plan.clips.bed->mute);
}

std::string master_fingerprint(const MixRenderPlan& plan, const DeliveryProfile& profile) {
  std::string text = plan.clips.fingerprint;
  text.append("|").append(profile.id).append("|").append(profile.spec).append("|1|3");
  // The room counts only where it fills the pauses; elsewhere a new room tone leaves the name as
  // it is.
  if (fills_room_tone(profile, plan)) {
    if (!plan.room) {
      text += "|no room";
    } else {
      text.append("|room ").append(plan.room->key).append(" ").append(plan.room->hpf);
    }
  }
  return sha1_hex(text);
}

}  // namespace dubdesk
