/*
 * Runs a whole separation, from finding the bed source and model to swapping the finished stems
 * into the project. What can be checked without writing comes first, so a missing bed, model or
 * tool ends the job before a work folder is made. The stems and their record are then built in
 * that folder under a process-wide lock, and the project's own stems are replaced only at the end.
 */
#include "separate/separate_bed.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "auto/auto_jobs.hpp"
#include "auto/model_digest.hpp"
#include "auto/models_folder.hpp"
#include "core/files.hpp"
#include "core/job/job.hpp"
#include "core/temp_names.hpp"
#include "ffmpeg/probe.hpp"
#include "project/project_dir.hpp"
#include "separate/load_separator.hpp"
#include "separate/separate_stems.hpp"
#include "separate/swap_in_stems.hpp"
#include "stems/bed_source.hpp"
#include "stems/stems_record.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

// Held by the separation that uses the process's work folder. A newer separation has
// cancelled the older before it waits here, so the wait lasts at most the older's chunk.
std::mutex& work_folder_lock() {
  static std::mutex lock;
  return lock;
}

// The preferred separation model the folder holds at the catalogue's size.
std::optional<ModelFile> present_model(const Catalogue& catalogue, const fs::path& models) {
  // The order is the preference: the band-split model wins when both are present.
  const std::pair<std::string_view, std::string_view> preference[] = {
      {"separateFilm", kBanditModel}, {"separate", kHtdemucsModel}};
  for (const auto& [pack_id, name] : preference) {
    auto pack = model_pack(catalogue, pack_id);
    if (!pack) continue;
    for (const auto& file : pack->files) {
      if (file->name == name && model_present(models, *file)) return *file;
    }
  }
  return std::nullopt;
}

bool stems_complete(const fs::path& folder) {
  // With an error code, a file that cannot be examined counts as missing instead of throwing.
  return std::all_of(std::begin(kStemFiles), std::end(kStemFiles), [&](std::string_view name) {
    std::error_code ec;
    return fs::is_regular_file(folder / name, ec);
  });
}

}  // namespace

Result<SeparationState> separate_bed_task(const Studio& studio, Auto& automation, Emitter& emitter,
                                          std::string_view id) {
  auto models = models_folder(automation);
  if (!models) return Unexpected(std::move(models).error());
  // Taken before the wait for the lock, so that an older separation sees its ticket go stale and
  // ends at its next chunk rather than running to the end.
  const JobTicket ticket = begin_job(automation);
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  auto film = read_json_file(*folder / "film.json");
  if (!film) return Unexpected(std::move(film).error());
  auto bed = bed_source(studio, *folder, film->value_or(Json()));
  if (!bed) return Unexpected(std::move(bed).error());
  if (!*bed) return Unexpected(error_new(ErrorCode::SeparateNoBed));
  const auto model = present_model(automation.catalogue, models->path());
  if (!model) return Unexpected(error_new(ErrorCode::AutoModelMissing));
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  const fs::path& tool = *studio.ffmpeg;
  auto probe = probe_media(tool, (*bed)->path);
  if (!probe) return Unexpected(std::move(probe).error());
  auto separator = load_separator(models->path(), *model);
  if (!separator) return Unexpected(std::move(separator).error());

  // Held until the function returns, so the swap is covered too.
  std::unique_lock<std::mutex> working(work_folder_lock());
  // A newer job may have begun during the wait; this one must then leave before it touches the
  // folder.
  if (auto live = ticket.check(); !live) return Unexpected(live.error());
  sweep_dead_temps(*folder);
  const fs::path work = *folder / temp_name("separate");
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work, ec);
  if (ec) return Unexpected(error_separate_folder(ec));

  Job job(emitter, std::string(id), "separate", ticket);
  // The progress callback refers to the local job, which outlives the call. separate_stems divides
  // by the duration, so the floor of 1 s keeps a probed 0 from becoming the divisor.
  const StemsRun run{.probe = *probe,
                     .stream = (*bed)->stream,
                     .rate = (*separator)->sample_rate(),
                     .tool = tool,
                     .source = (*bed)->path,
                     .work = work,
                     .separator = **separator,
                     .ticket = ticket,
                     .progress = [&job](double done) { job.send("separate", done); },
                     .duration = std::max(1.0, probe->duration)};
  auto length = separate_stems(run);
  // Success alone is not enough: each stem file must also exist. If both fail, the run's own error
  // is the one reported.
  if (!length || !stems_complete(work)) {
    fs::remove_all(work, ec);
    if (!length) return Unexpected(std::move(length).error());
    return Unexpected(error_new(ErrorCode::SeparateFailed).with_detail("a stem file is missing"));
  }
  // The model is recorded by its file's digest, or by the catalogue's when that cannot be had.
  const StemsRecord record{.v = 1,
                           .source = (*bed)->key,
                           .model = model_file_digest(models->path(), *model).value_or(model->sha256),
                           .length = static_cast<std::uint64_t>(*length)};
  // Written into the work folder before the swap, so stems never go in without the record of their
  // source and model.
  if (auto written = write_separation_record(work / "original.json", record); !written) {
    return Unexpected(written.error());
  }
  if (auto swapped = swap_in_stems(*folder, work); !swapped) return Unexpected(swapped.error());
  return SeparationState::Ready;
}

}  // namespace dubdesk
