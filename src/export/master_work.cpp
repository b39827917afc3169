#include "export/master_work.hpp"

#include <unistd.h>

#include <string>
#include <system_error>

#include "core/file_names.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

Result<fs::path> make_export_work_folder(const fs::path& project) {
  fs::path work = project / "processed" / (".export-" + std::to_string(::getpid()));
  std::error_code ignored;
  fs::remove_all(work, ignored);
  if (auto made = folder_error(create_folder_all(work), work); !made) {
    return Unexpected(std::move(made).error());
  }
  return work;
}

MasterWork master_work_files(const fs::path& work, fs::path tool, const DeliveryProfile& profile) {
  return {work / "mix.wav", work / "master.wav", std::move(tool), profile};
}

}  // namespace dubdesk
