/*
 * Finds packs and files in a catalogue given by the caller and compares a models folder with it by
 * name and length. Lookups scan the packs in their stored order and stop at the first match. The
 * list of missing files and the requirement check both rest on model_present, so they agree on
 * what counts as there.
 */
#include "auto/catalogue.hpp"

#include <algorithm>
#include <sys/stat.h>

namespace dubdesk {

bool digest_known(const ModelFile& file) {
  return file.sha256.find_first_not_of('0') != std::string::npos;
}

Result<CataloguePack> model_pack(const Catalogue& catalogue, std::string_view id) {
  for (const CataloguePack& pack : catalogue.packs) {
    if (pack.id == id) return pack;
  }
  return Unexpected(error_invalid("no model pack " + std::string(id)));
}

std::shared_ptr<const ModelFile> catalogue_file(const Catalogue& catalogue, std::string_view name) {
  for (const CataloguePack& pack : catalogue.packs) {
    for (const auto& file : pack.files) {
      if (file->name == name) return file;
    }
  }
  return nullptr;
}

bool model_present(const std::filesystem::path& folder, const ModelFile& file) {
  struct stat info {};
  if (::stat((folder / file.name).c_str(), &info) != 0) return false;
  // A shorter file, such as one cut off half-way, counts as absent. st_size is signed, hence the
  // cast before the comparison.
  return static_cast<std::uint64_t>(info.st_size) == file.size;
}

ModelFiles missing_model_files(const std::filesystem::path& folder,
                               std::span<const CataloguePack> packs) {
  ModelFiles missing;
  for (const CataloguePack& pack : packs) {
    for (const auto& file : pack.files) {
      // Packs can share a file: asked for turbo and large together, an absent Silero file is met
      // twice and listed once.
      const bool listed = std::any_of(missing.begin(), missing.end(),
                                      [&file](const auto& seen) { return seen->name == file->name; });
      if (!listed && !model_present(folder, *file)) missing.push_back(file);
    }
  }
  return missing;
}

Status require_model_files(const std::filesystem::path& folder, const ModelFiles& files) {
  for (const auto& file : files) {
    if (!model_present(folder, *file)) {
      return Unexpected(error_new(ErrorCode::AutoModelMissing).with_string("model", file->name));
    }
  }
  return {};
}

}  // namespace dubdesk
