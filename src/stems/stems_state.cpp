/*
 * Decides whether a project's stems can still be used. separation_state finds the project, reads
 * its film.json and asks for the current bed source; stems_state then compares that source's key
 * and the known model digests with the stored record. Missing pieces give None, and a complete set
 * that no longer matches gives Stale.
 */
#include "stems/stems_state.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "core/files.hpp"
#include "project/project_dir.hpp"
#include "stems/bed_source.hpp"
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

SeparationState stems_state(const fs::path& project, std::optional<std::string_view> key,
                            const Catalogue& catalogue) {
  const auto record = read_stems_record(project);
  if (!record) return SeparationState::None;
  constexpr std::array<std::string_view, 3> kStems = {
      "original-voice.flac", "original-music.flac", "original-effects.flac"};
  for (std::string_view stem : kStems) {
    // The error code overload does not throw, so a stem that cannot be examined counts as missing.
    std::error_code ec;
    if (!fs::is_regular_file(project / "stems" / stem, ec)) return SeparationState::None;
  }
  const std::vector<std::string> known = separation_model_digests(catalogue);
  // The key is tested before it is read, so a project with no bed source but complete stems comes
  // out as Stale.
  const bool current = record->v == 1 && key && record->source == *key &&
                       std::find(known.begin(), known.end(), record->model) != known.end();
  return current ? SeparationState::Ready : SeparationState::Stale;
}

Result<SeparationState> separation_state(const Studio& studio, const Catalogue& catalogue,
                                         std::string_view id) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder).error());
  auto film = read_json_file(*folder / "film.json");
  if (!film) return Unexpected(std::move(film).error());
  // An absent film.json is passed on as JSON null, which leaves the bed at stream 0.
  auto source = bed_source(studio, *folder, *film ? **film : Json(nullptr));
  if (!source) return Unexpected(std::move(source).error());
  std::optional<std::string_view> key;
  // The view points into the string held by `source`, which must therefore outlive the call below.
  if (*source) key = (*source)->key;
  return stems_state(*folder, key, catalogue);
}

}  // namespace dubdesk
