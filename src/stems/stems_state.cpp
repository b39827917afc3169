#include "stems/stems_state.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "auto/catalogue.hpp"
#include "stems/separation_models.hpp"
#include "stems/stems_record.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

std::string_view separation_state_text(SeparationState state) {
  switch (state) {
    case SeparationState::None:
      return "none";
    case SeparationState::Stale:
      return "stale";
    case SeparationState::Ready:
      return "ready";
  }
  return "none";
}

SeparationState stems_state(const fs::path& project, std::optional<std::string_view> key) {
  const auto record = read_stems_record(project);
  if (!record) return SeparationState::None;
  constexpr std::array<std::string_view, 3> kStems = {
      "original-voice.flac", "original-music.flac", "original-effects.flac"};
  for (std::string_view stem : kStems) {
    std::error_code ec;
    if (!fs::is_regular_file(project / "stems" / stem, ec)) return SeparationState::None;
  }
  static const std::vector<std::string> known = separation_model_digests(builtin_catalogue());
  const bool current = record->v == 1 && key && record->source == *key &&
                       std::find(known.begin(), known.end(), record->model) != known.end();
  return current ? SeparationState::Ready : SeparationState::Stale;
}

}  // namespace dubdesk
