/*
 * Takes shared access to the models folder without waiting, and turns an ongoing move into an
 * error.
 */
#include "auto/models_folder.hpp"

#include <utility>

namespace dubdesk {

Result<FolderAccess> models_folder(const Auto& automation) {
  auto shared = automation.models_dir.try_read();
  if (!shared) return Unexpected(std::move(shared).error());
  if (!*shared) return Unexpected(error_new(ErrorCode::ModelsMoving));
  return FolderAccess(std::move(**shared));
}

}  // namespace dubdesk
