/*
 * Gathers the digests that a stems record may name as its model, and fills in unknown ones from
 * the files in the models folder. Both functions choose files through stems_model, so a digest
 * filled in by stems_catalogue is one that separation_model_digests will list.
 */
#include "stems/separation_models.hpp"

#include <memory>
#include <string_view>

#include "auto/model_digest.hpp"
#include "auto/models_folder.hpp"

namespace dubdesk {
namespace {

bool stems_model(std::string_view pack, const ModelFile& file) {
  return pack == "separateFilm" || pack == "separate" ||
         (pack == "demo" && file.name.ends_with("-voice.flac"));
}

}  // namespace

std::vector<std::string> separation_model_digests(const Catalogue& catalogue) {
  std::vector<std::string> digests;
  for (std::string_view id : {"separateFilm", "separate", "demo"}) {
    if (auto pack = model_pack(catalogue, id)) {
      for (const auto& file : pack->files) {
        if (stems_model(id, *file) && digest_known(*file)) digests.push_back(file->sha256);
      }
    }
  }
  return digests;
}

Catalogue stems_catalogue(const Auto& automation) {
  Catalogue catalogue = automation.catalogue;
  auto models = models_folder(automation);
  if (!models) return catalogue;
  for (CataloguePack& pack : catalogue.packs) {
    for (auto& file : pack.files) {
      if (!stems_model(pack.id, *file) || digest_known(*file)) continue;
      if (auto digest = model_file_digest(models->path(), *file)) {
        // The entry is replaced by an altered copy, because the copied catalogue shares its const
        // file objects with the automation's own. A file that yields no digest keeps its old
        // entry.
        ModelFile known = *file;
        known.sha256 = std::move(*digest);
        file = std::make_shared<const ModelFile>(std::move(known));
      }
    }
  }
  return catalogue;
}

}  // namespace dubdesk
