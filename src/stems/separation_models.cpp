#include "stems/separation_models.hpp"

#include <string_view>

namespace dubdesk {

std::vector<std::string> separation_model_digests(const Catalogue& catalogue) {
  std::vector<std::string> digests;
  for (std::string_view id : {"separateFilm", "separate"}) {
    if (auto pack = model_pack(catalogue, id)) {
      for (const auto& file : pack->files) {
        if (digest_known(*file)) digests.push_back(file->sha256);
      }
    }
  }
  if (auto demo = model_pack(catalogue, "demo")) {
    for (const auto& file : demo->files) {
      if (file->name.ends_with("-voice.flac") && digest_known(*file)) digests.push_back(file->sha256);
    }
  }
  return digests;
}

}  // namespace dubdesk
