/*
 * Deletes the collected paths on destruction; a failed removal does not throw.
 */
#include "process/scratch_files.hpp"

#include <system_error>

namespace dubdesk {

ScratchFiles::~ScratchFiles() {
  for (const auto& path : paths_) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
}

}  // namespace dubdesk
