#pragma once
// The model files the program downloads on demand, grouped into packs, and the checks of
// a models folder against them. The table is a value handed to the automation state at
// start-up (builtin_catalogue() in the program), so tests run every model path on tiny
// files of their own.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace dubdesk {

struct ModelFile {
  std::string name;    // its name in the models folder, unique across the catalogue
  std::string url;     // the absolute HTTPS address it is fetched from
  std::string sha256;  // 64 lowercase hexadecimal digits
  std::uint64_t size = 0;
};

// Whether the file's digest is known to this build: a digest of 64 zeros stands for one
// its maker has not published yet, which no file has and no record may claim.
bool digest_known(const ModelFile& file);

// A file may belong to several packs: they share the one record.
using ModelFiles = std::vector<std::shared_ptr<const ModelFile>>;

struct CataloguePack {
  std::string id;
  std::string licence;
  ModelFiles files;
};

struct Catalogue {
  std::vector<CataloguePack> packs;
};

// The program's own six packs: turbo, large, translate, separate, separateFilm, demo.
const Catalogue& builtin_catalogue();

// The first pack whose id has the same bytes; "request.invalid" ("no model pack " + id).
Result<CataloguePack> model_pack(const Catalogue& catalogue, std::string_view id);

// The record of the file of that name in the first pack listing it; null when none does.
std::shared_ptr<const ModelFile> catalogue_file(const Catalogue& catalogue, std::string_view name);

// Whether the folder holds a file of the catalogue's exact length under its name (links
// followed). The content is not read; any failure to look answers false.
bool model_present(const std::filesystem::path& folder, const ModelFile& file);

// The files of the packs, in pack order, that the folder lacks; each name once.
ModelFiles missing_model_files(const std::filesystem::path& folder,
                               std::span<const CataloguePack> packs);

// "auto.modelMissing" ("model") naming the first file of the list the folder lacks.
Status require_model_files(const std::filesystem::path& folder, const ModelFiles& files);

}  // namespace dubdesk
