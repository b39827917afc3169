/*
 * Picks a speech model from a models folder without loading it. The source made here inspects the
 * folder when called and hands back a loader; the model is read only when that loader runs.
 */
#include "auto/track_recognizers.hpp"

#include <optional>

#include "infer/whisper_track_recognizer.hpp"

namespace dubdesk {
namespace {

bool listed_and_present(const Catalogue& catalogue, const std::filesystem::path& folder,
                        std::string_view name) {
  const auto file = catalogue_file(catalogue, name);
  return file != nullptr && model_present(folder, *file);
}

}  // namespace

RecognizerSource track_recognizers(const Auto& automation) {
  // The reference means automation must outlive the returned source; its recogniser and catalogue
  // are read at each call.
  return [&automation](const std::filesystem::path& models) -> std::optional<RecognizerLoader> {
    const WhisperShim* shim = automation.recognizer;
    if (shim == nullptr || !listed_and_present(automation.catalogue, models, kVadModelFile)) {
      return std::nullopt;
    }
    for (std::string_view name : {kTurboModelFile, kLargeModelFile}) {
      if (!listed_and_present(automation.catalogue, models, name)) continue;
      // The loader holds its own copies of both paths but only a pointer to the shim, which must
      // still exist when it runs.
      return RecognizerLoader(
          [shim, model = models / name, vad = models / kVadModelFile]()
              -> Result<std::unique_ptr<TrackRecognizer>> {
            auto loaded = load_whisper_model(*shim, model);
            if (!loaded) return Unexpected(std::move(loaded).error());
            return whisper_track_recognizer(std::move(*loaded), vad);
          });
    }
    return std::nullopt;
  };
}

}  // namespace dubdesk
