/*
 * Reads the revision from the last entry of a script's list and gives 0 at the first shape that
 * does not fit.
 */
#include "takes/script_revision.hpp"

namespace dubdesk {

std::uint64_t script_revision(const Json& script) {
  if (!script.is_object()) return 0;
  const auto log = script.find("revisions");
  if (log == script.end() || !log->is_array() || log->empty()) return 0;
  const Json& last = log->back();
  if (!last.is_object()) return 0;
  const auto rev = last.find("rev");
  if (rev == last.end() || !rev->is_number_integer()) return 0;
  // A signed value counts only above zero, so -3 gives 0 instead of wrapping to a huge number.
  if (rev->is_number_unsigned()) return rev->get<std::uint64_t>();
  const std::int64_t signed_rev = rev->get<std::int64_t>();
  return signed_rev > 0 ? static_cast<std::uint64_t>(signed_rev) : 0;
}

}  // namespace dubdesk
