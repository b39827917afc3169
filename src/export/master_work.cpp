/*
 * Sets up the work folder of one master render, names the mix and master files in it, and builds
 * tool runs that carry the render's ticket.
 */
#include "export/master_work.hpp"

#include <string>
#include <system_error>

#include "core/file_names.hpp"
#include "core/temp_names.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

Result<fs::path> make_export_work_folder(const fs::path& project) {
  // What killed runs left goes first.
  sweep_dead_temps(project / "processed");
  // The name follows the process id, so a folder left under the same id may still hold files and
  // is emptied first.
  fs::path work = project / "processed" / temp_name("export");
  std::error_code ignored;
  fs::remove_all(work, ignored);
  // The removal's own error is dropped; this result decides.
  if (auto made = folder_error(create_folder_all(work), work); !made) {
    return Unexpected(std::move(made).error());
  }
  return work;
}

MasterWork master_work_files(const fs::path& work, fs::path tool, const DeliveryProfile& profile,
                             std::optional<JobTicket> ticket) {
  return {work / "mix.wav", work / "master.wav", std::move(tool), profile, std::move(ticket)};
}

FfmpegRun work_run(const MasterWork& work, Args args) {
  FfmpegRun run(work.tool, std::move(args));
  if (work.ticket) run.under(*work.ticket);
  return run;
}

}  // namespace dubdesk
