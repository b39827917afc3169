#pragma once
// The files of one master render: the per-process work folder inside the project's
// "processed" folder, the work mix it reads and the work master it writes.
#include <filesystem>
#include <optional>

#include "core/error.hpp"
#include "core/job/job_ticket.hpp"
#include "export/delivery_profile.hpp"
#include "ffmpeg/ffmpeg_run.hpp"

namespace dubdesk {

struct MasterWork {
  std::filesystem::path mix;     // input
  std::filesystem::path master;  // output, a 48 kHz 32-bit float WAV
  std::filesystem::path tool;    // the FFmpeg tool
  DeliveryProfile profile;
  // The export's ticket: its tool runs stop when the export is cancelled.
  std::optional<JobTicket> ticket = {};
};

// "processed/.export-<process id>" of the project, emptied of what an earlier render of the
// same process id left and made anew. "folder.unwritable" ("folder", "detail") when it
// cannot be created. One render per project at a time: the caller holds the project's
// claim.
Result<std::filesystem::path> make_export_work_folder(const std::filesystem::path& project);

// "mix.wav" and "master.wav" in the work folder.
MasterWork master_work_files(const std::filesystem::path& work, std::filesystem::path tool,
                             const DeliveryProfile& profile, std::optional<JobTicket> ticket = {});

// A run of the work's tool, under the work's ticket when it has one.
FfmpegRun work_run(const MasterWork& work, Args args);

}  // namespace dubdesk
