#pragma once
// The managed state of the automation, model, proofing and separation jobs.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "auto/catalogue.hpp"
#include "core/guarded.hpp"
#include "core/job/job_ticket.hpp"
#include "infer/whisper_model.hpp"

namespace dubdesk {

// A recognition model kept loaded between take proofs; emptying the slot frees it.
struct ProofModel {
  std::string file;  // the catalogue name of the model file it was loaded from
  WhisperModel model;
};

struct Auto {
  Auto(std::filesystem::path default_models_dir, std::filesystem::path settings_file,
       std::filesystem::path models_dir, Catalogue catalogue = builtin_catalogue(),
       const WhisperShim* recognizer = nullptr)
      : default_models_dir(std::move(default_models_dir)),
        settings_file(std::move(settings_file)),
        catalogue(std::move(catalogue)),
        recognizer(recognizer),
        models_dir(std::move(models_dir)) {}

  const std::filesystem::path default_models_dir;
  const std::filesystem::path settings_file;
  const Catalogue catalogue;
  // The speech recogniser; none in a build without the speech libraries.
  const WhisperShim* const recognizer;
  // The automation, model and separation jobs share the job counter, so the newest of
  // them stops any other; proofs run under a counter of their own.
  const JobCounter job_counter;
  const JobCounter proof_counter;
  // Read (models_folder) while jobs use the folder; written only by a move of the folder.
  // Taken before the proof-model lock, never after it.
  Guarded<std::filesystem::path> models_dir;
  Guarded<std::optional<ProofModel>> proof_model;
};

// The models folder is the settings' "models" when it is an absolute path (its existence
// is not checked), else the default folder. No failure is reported.
std::shared_ptr<Auto> new_auto_state(const std::filesystem::path& settings_file,
                                      const std::filesystem::path& default_models_dir,
                                      Catalogue catalogue = builtin_catalogue(),
                                      const WhisperShim* recognizer = nullptr);

}  // namespace dubdesk
