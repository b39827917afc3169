/*
 * Checks the shape of one or two ids and answers null; an absent parent passes.
 */
#include "app/inline_commands.hpp"
#include "core/text_checks.hpp"

namespace dubdesk {

Result<Json> take_start(CommandEnv&, std::string capture, std::optional<std::string> parent) {
  if (!is_uuid(capture) || (parent && !is_uuid(*parent))) {
    return Unexpected(error_invalid("capture: not a UUID"));
  }
  return Json(nullptr);
}

}  // namespace dubdesk
