/*
 * Gathers the state of the models folder under shared access and turns it into JSON. The writable
 * probe runs first, since it may create the folder that the later steps look at. Its outcome also
 * decides how the packs are counted.
 */
#include "auto/models_info.hpp"

#include <optional>
#include <system_error>

#include "auto/models_folder.hpp"
#include "core/utf8.hpp"
#include "library/library_choice.hpp"

namespace dubdesk {
namespace {

// Resolving needs an existing path; the error code form yields none in place of an exception. An
// existing folder therefore differs from a default folder that does not exist.
std::optional<std::filesystem::path> canonical_form(const std::filesystem::path& folder) {
  std::error_code failure;
  auto found = std::filesystem::canonical(folder, failure);
  if (failure) return std::nullopt;
  return found;
}

}  // namespace

Result<ModelsInfo> models_info(const Auto& automation) {
  auto access = models_folder(automation);
  if (!access) return Unexpected(std::move(access).error());
  const std::filesystem::path& folder = access->path();

  ModelsInfo info;
  if (auto probed = probe_writable(folder, ProbeMode::CreateMissing); !probed) {
    info.problem = error_new(ErrorCode::ModelsFolder).with_detail(probed.error());
  }
  info.dir = utf8_lossy(folder.native());
  // Linux names are case-sensitive, so only spellings of one canonical path are the same
  // folder (a trailing separator, "..", links).
  info.custom = canonical_form(folder) != canonical_form(automation.default_models_dir);
  for (const CataloguePack& pack : automation.catalogue.packs) {
    ModelPack row{pack.id, pack.licence, 0, 0};
    for (const auto& file : pack.files) {
      row.size += file->size;
      // For files of 300 and 100 bytes with only the larger present, size is 400 and missing is
      // 100; with a problem set, missing is 400.
      if (info.problem || !model_present(folder, *file)) row.missing += file->size;
    }
    info.packs.push_back(std::move(row));
  }
  return info;
}

Json models_info_json(const ModelsInfo& info) {
  Json packs = Json::array();
  for (const ModelPack& pack : info.packs) {
    Json row = Json::object();
    row["id"] = pack.id;
    row["licence"] = pack.licence;
    row["size"] = pack.size;
    row["missing"] = pack.missing;
    packs.push_back(std::move(row));
  }
  Json out = Json::object();
  out["dir"] = info.dir;
  out["custom"] = info.custom;
  out["problem"] = info.problem ? serialize_app_error(*info.problem) : Json(nullptr);
  out["packs"] = std::move(packs);
  return out;
}

}  // namespace dubdesk
