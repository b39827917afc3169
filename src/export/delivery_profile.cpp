/*
 * Finds a built-in delivery profile by its id and returns a reference into the constant table, not
 * a copy.
 */
#include "export/delivery_profile.hpp"

#include <string>

namespace dubdesk {

Result<std::reference_wrapper<const DeliveryProfile>> delivery_profile(std::string_view id) {
  for (const DeliveryProfile& profile : kDeliveryProfiles) {
    if (profile.id == id) return std::cref(profile);
  }
  return Unexpected(error_invalid("unknown delivery profile " + std::string(id)));
}

}  // namespace dubdesk
