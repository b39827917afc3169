/*
 * Asks the user for a folder, then copies from it the catalogue files that the models folder
 * lacks. The title check and the dialog come first, so a bad title or a dismissed dialog begins no
 * job. One pass over the missing files adds up the sizes for the progress fraction, a second
 * copies them, and the first failure ends the run.
 */
#include "auto/model_import.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "auto/auto_jobs.hpp"
#include "auto/model_copy.hpp"
#include "auto/models_folder.hpp"
#include "core/file_names.hpp"
#include "core/files.hpp"
#include "core/job/job.hpp"

namespace dubdesk {

Result<std::optional<std::uint64_t>> auto_import_models_task(Auto& automation, Emitter& emitter,
                                                             Dialogs& dialogs, std::string title) {
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked).error());
  DialogRequest request;
  request.title = std::move(*checked);
  const auto picked = dialogs.pick_folder(request);
  if (!picked) return std::nullopt;
  auto access = models_folder(automation);
  if (!access) return Unexpected(std::move(access).error());
  const std::filesystem::path& folder = access->path();
  Job job(emitter, "", "models", begin_job(automation));

  const auto found = [&picked](const ModelFile& file) {
    return is_existing_file(*picked / file.name);
  };
  std::uint64_t sum = 0;
  for (const auto& file : missing_model_files(folder, automation.catalogue.packs)) {
    if (found(*file)) sum += file->size;
  }
  // The divisor stays above zero when nothing is found. With files of 300 and 100 bytes, finishing
  // the first reports 300 / 400 = 0.75.
  const double total = sum == 0 ? 1.0 : static_cast<double>(sum);
  if (const std::error_code made = create_folder_all(folder)) {
    return Unexpected(error_new(ErrorCode::ModelsFolder).with_detail(made));
  }
  std::uint64_t done = 0;
  const ModelStream::Progress copied = [&](std::uint64_t bytes) {
    done += bytes;
    job.report("import", static_cast<double>(done) / total);
  };
  std::uint64_t count = 0;
  for (const auto& file : missing_model_files(folder, automation.catalogue.packs)) {
    if (!found(*file)) continue;
    if (auto brought = copy_model_file(folder, *file, *picked / file->name, job.ticket(), copied);
        !brought) {
      return Unexpected(std::move(brought).error());
    }
    ++count;
  }
  // Sent even when no file was found, so a run that copied nothing still ends at 1.
  job.report("import", 1.0);
  return count;
}

}  // namespace dubdesk
