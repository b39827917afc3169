#pragma once
// Freshness keys of processed cues: the SHA-1 of everything a cue's render depends on (the
// chosen take's file and metadata, the line's timing, the recipe, the tone reference, the
// frame rate and the room tone), so a stored key tells whether a cue is still current.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/json/json.hpp"
#include "process/voice_recipe.hpp"

namespace dubdesk {

// file_stamp of the project's "room-tone.wav".
std::string project_room_tone_key(const std::filesystem::path& folder);

// The stamp of the line's room tone: the project's "room-tone.wav" by its stamp alone, a
// role's file by its name, ":" and its stamp.
std::string room_tone_key(const std::filesystem::path& folder, const Json& session,
                          const Json& line);

// The reference take for tone matching of the line's role, unless it is the take itself or
// not a take file name.
std::optional<std::string> take_tone_refs(const Json& session, const Json& line,
                                          std::string_view take);

// The take key of a line's chosen take (40 lowercase hex digits). A name that is not a take
// file name is never joined to the takes folder: its file stamps as "-".
std::string take_inputs(const std::filesystem::path& folder, const Json& line,
                        std::string_view take, const Json& session, const Recipe& recipe,
                        double fps, std::string_view tone_key);

struct CueContext {
  const Json& session;   // session.json as JSON
  const Recipe& recipe;  // the session-wide recipe
  const std::filesystem::path& folder;
  double fps;
};

// Adds line id -> take key for a script line whose session state has a chosen take.
void cue_inputs(const CueContext& context, const Json& line,
                std::unordered_map<std::string, std::string>& keys);

}  // namespace dubdesk
