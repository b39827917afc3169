/*
 * Turns a JSON failure into message text, adding the position only when line is non-zero.
 */
#include "core/json/json.hpp"

namespace dubdesk {

std::string json_error_text(const JsonError& error) {
  if (error.line == 0) return error.message;
  return error.message + " at line " + std::to_string(error.line) + " column " +
         std::to_string(error.column);
}

}  // namespace dubdesk
