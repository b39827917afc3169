/*
 * Collects the room-tone files a mix may use and builds a key from their stamps. Roles are first
 * grouped by the file their tone resolves to; without a usable group or project tone nothing more
 * is read. Otherwise the session's high-pass filter and the stored loudness of the takes in the
 * mix are added.
 */
#include "export/room_tones.hpp"

#include "audio_file/header_seconds.hpp"
#include "core/file_stamp.hpp"
#include "core/files.hpp"
#include "core/json/json_member.hpp"
#include "process/cue_keys.hpp"
#include "process/room_tone_files.hpp"
#include "process/voice_chain.hpp"
#include "process/voice_recipe.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

bool usable(const fs::path& file) { return wav_header_seconds(file).seconds >= kMinRoomToneSeconds; }

// The map is keyed by path, so roles sharing a file meet in one group and the groups come out
// sorted by path.
std::map<fs::path, std::vector<std::string>> role_groups(const fs::path& folder,
                                                         const Json& session) {
  std::map<fs::path, std::vector<std::string>> groups;
  const Json* tones = json_member(session, "tones");
  if (tones == nullptr || !tones->is_object()) return groups;
  const fs::path project_tone = folder / "room-tone.wav";
  for (const auto& [role, name] : tones->items()) {
    fs::path tone = role_room_tone(folder, session, role);
    // The project's own file is carried separately, so a role that falls back to it must not form
    // a group as well.
    if (tone == project_tone || !usable(tone)) continue;
    groups[std::move(tone)].push_back(role);
  }
  return groups;
}

// Holds only takes that a clip uses and whose stored loudness is a number; the others are simply
// absent.
std::map<std::string, double> take_lufs(const Json& session, const MixManifest& clips) {
  std::map<std::string, double> levels;
  const Json* takes = json_member(session, "takes");
  if (takes == nullptr) return levels;
  for (const PlanClip& clip : clips.clips) {
    const Json* take = json_member(*takes, clip.take);
    const Json* lufs = take != nullptr ? json_member(*take, "lufs") : nullptr;
    // A later clip of the same take overwrites an earlier one.
    if (lufs != nullptr && lufs->is_number()) levels[clip.take] = lufs->get<double>();
  }
  return levels;
}

}  // namespace

std::optional<RoomTones> gather_room_tones(const fs::path& folder, const Json& session,
                                           const MixManifest& clips) {
  const auto groups = role_groups(folder, session);
  const fs::path project_tone = folder / "room-tone.wav";
  const bool project_usable = usable(project_tone);
  if (groups.empty() && !project_usable) return std::nullopt;

  RoomTones room;
  if (project_usable) room.project_tone = project_tone;
  const Json* fx = json_member(session, "fx");
  // A session without "fx" passes null on, so the filter still comes from the migrated recipe.
  room.hpf = hpf_filter(migrate_recipe(fx != nullptr ? *fx : Json(nullptr)));
  room.key = project_room_tone_key(folder);
  for (const auto& [path, roles] : groups) {
    // A group "a.wav" used by r1 and r2 adds "|a.wav:", its stamp and ":r1,r2", so a changed file
    // and a changed assignment both alter the key.
    room.key += "|" + file_name_text(path) + ":" + file_stamp(path) + ":" + join_texts(roles, ",");
    room.groups.push_back({path, roles});
  }
  room.take_lufs = take_lufs(session, clips);
  return room;
}

}  // namespace dubdesk
