/*
 * Removes the guarded path through error codes, so filesystem failures do not throw.
 */
#include "export/temp_path.hpp"

#include <system_error>

namespace dubdesk {

TempPath::~TempPath() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  if (ec) std::filesystem::remove(path_, ec);
}

}  // namespace dubdesk
