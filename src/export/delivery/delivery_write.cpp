/*
 * Carries one delivery from planning to cleanup and returns a short JSON summary. The prepared
 * plan is bundled into a context from which the package writer fills a staging folder, and the
 * installer then works from that folder into the destination. Every stage starts only after the
 * one before it succeeded. A failure is answered according to how far things got: plain return
 * before staging, discarding the folder after a failed write, undoing after a failed install.
 */
#include "export/delivery/delivery_write.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "core/temp_names.hpp"
#include "core/utf8.hpp"
#include "export/delivery/delivery_builder.hpp"
#include "export/delivery/delivery_inputs.hpp"
#include "export/delivery/delivery_install.hpp"
#include "export/delivery/stems_writer.hpp"
#include "library/killed_runs.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

std::string joined_names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

Result<Json> stems_package_write(Studio& studio, std::string_view id, const fs::path& destination,
                                 const PackageOptions& options, const DeliveryProgress& progress) {
  auto prepared = prepare_delivery(studio, id, destination, options);
  if (!prepared) return Unexpected(std::move(prepared.error()));
  if (!prepared->duplicates.empty()) {
    return Unexpected(error_new(ErrorCode::TemplateDuplicates)
                          .with_string("names", joined_names(prepared->duplicates)));
  }
  // The destination is recorded before a staging folder is created in it, and the sweep runs while
  // this run has none of its own there.
  remember_temp_folder(temp_folders_file(studio), destination);
  sweep_dead_temps(destination);
  auto staging = create_free_folder(destination, temp_name("export"));
  if (!staging) return Unexpected(std::move(staging.error()));

  const fs::path processed = prepared->project_folder / "processed";
  // Dereferenced without a test, so the ffmpeg path must be set once preparation has succeeded.
  const fs::path& tool = *studio.ffmpeg;
  const BwfSettings bwf{*staging, prepared->origin_offset, std::string(id), prepared->created, tool};
  const LineFileSettings line_files{*staging, processed, options, tool};
  const DeliveryContext context{options, prepared->files, prepared->raw_takes, progress, *staging,
                                destination, bwf, processed, line_files, prepared->project_folder,
                                prepared->fps, prepared->timecode, options.raw, id, prepared->project,
                                prepared->created, prepared->revision, prepared->template_text,
                                prepared->cues, prepared->script, prepared->roles, prepared->missing};
  if (auto written = write_stems_package(context); !written) {
    discard_path(*staging);
    return Unexpected(std::move(written.error()));
  }
  // Both are declared outside the install call so that undo_install receives whatever was recorded
  // up to the point of failure.
  std::optional<fs::path> aside;
  std::vector<InstallRecord> journal;
  if (auto installed = install_delivery(destination, *staging, aside, journal); !installed) {
    undo_install(destination, *staging, aside, journal);
    return Unexpected(std::move(installed.error()));
  }
  discard_path(*staging);
  const auto carried = std::count_if(prepared->files.begin(), prepared->files.end(),
                                     [](const PlanFile& file) { return file.carried; });
  // "clips" counts the carried files as well: ten plan files of which four were carried give 10
  // and 4.
  return Json{{"dest", utf8_lossy(destination.native())},
              {"clips", prepared->files.size()},
              {"carried", static_cast<std::uint64_t>(carried)},
              {"rev", prepared->revision},
              {"aside", aside ? Json(utf8_lossy(aside->native())) : Json(nullptr)}};
}

}  // namespace dubdesk
