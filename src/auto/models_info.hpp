#pragma once
// Where the models folder is, whether it can be written, and how much of each pack of the
// catalogue it holds: the answer of auto_models.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "auto/auto_state.hpp"
#include "core/error.hpp"

namespace dubdesk {

struct ModelPack {
  std::string id;
  std::string licence;
  std::uint64_t size = 0;     // all of its files, in bytes
  std::uint64_t missing = 0;  // the files model_present does not find, in bytes
};

struct ModelsInfo {
  std::string dir;                // the folder's path, ill-formed parts as U+FFFD
  bool custom = false;            // not the default models folder
  std::optional<AppError> problem;  // "models.folder" ("detail") when it cannot be written
  std::vector<ModelPack> packs;   // the catalogue's, in its order
};

// Creates the folder (with its parents) when it is missing, through the writable probe.
// A folder that cannot be made or written is no failure but the problem, with every pack
// missing in full. Fails only as models_folder does.
Result<ModelsInfo> models_info(const Auto& automation);

// {"dir", "custom", "problem" (the error record or null), "packs": [{"id", "licence",
// "size", "missing"}]} in this key order.
Json models_info_json(const ModelsInfo& info);

}  // namespace dubdesk
