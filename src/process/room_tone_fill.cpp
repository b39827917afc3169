/*
 * Turns a render's plan into looped room tone and the spans to lay it in. The noise floor over all
 * roles is measured first, because each source may fall back on it; then the project tone and the
 * role tones are loaded, and the gaps between clips are matched to them by index. An error on the
 * way ends the whole build, while a source that gives none is passed over.
 */
#include "process/room_tone_fill.hpp"

#include <map>
#include <set>
#include <string>

#include "process/room_tone_levels.hpp"
#include "process/room_tone_source.hpp"
#include "process/room_tone_spans.hpp"

namespace dubdesk {

Result<std::optional<RoomToneFill>> room_tone_fill(const RoomTonePlan& plan,
                                                   const std::filesystem::path& processed,
                                                   const Result<std::filesystem::path>& ffmpeg) {
  auto global = cue_noise_floor(plan, processed, [](std::string_view) { return true; });
  if (!global) return Unexpected(std::move(global.error()));
  // Roles with a tone of their own are kept out of the project tone's level measurement, even if
  // their tone later proves unusable.
  std::set<std::string, std::less<>> toned;
  for (const RoleRoomTone& tone : plan.role_room_tones) toned.insert(tone.roles.begin(), tone.roles.end());

  const RoomToneContext context{plan, processed, ffmpeg, *global};
  std::vector<RoomToneSource> sources;
  std::map<std::string, std::size_t> role_sources;
  if (plan.project_room_tone) {
    auto source = load_room_tone_source(
        context, *plan.project_room_tone,
        [&toned](std::string_view role) { return !toned.contains(role); });
    if (!source) return Unexpected(std::move(source.error()));
    if (*source) sources.push_back(std::move(**source));
  }
  for (const RoleRoomTone& tone : plan.role_room_tones) {
    const std::set<std::string, std::less<>> own(tone.roles.begin(), tone.roles.end());
    auto source = load_room_tone_source(
        context, tone.path, [&own](std::string_view role) { return own.contains(role); });
    if (!source) return Unexpected(std::move(source.error()));
    if (!*source) continue;
    sources.push_back(std::move(**source));
    // The index is taken after the push, so skipped tones leave no hole. Roles missing from this
    // map use source 0: the project tone if it was loaded, otherwise the first usable role tone.
    for (const std::string& role : tone.roles) role_sources[role] = sources.size() - 1;
  }
  // Spans name a source by index, so at least one must exist before they are built.
  if (sources.empty()) return std::nullopt;
  const auto gaps = dialogue_gaps(plan, plan.render_length);
  return make_room_tone_loops(sources, room_tone_spans(plan, gaps, role_sources), plan.channels);
}

}  // namespace dubdesk
