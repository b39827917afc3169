#pragma once
// What an opened project lists of its folders: the WAV files of the take, trash and
// processed folders with their lengths, the room tone's length and the cue keys.
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio_file/header_seconds.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

// Measures a WAV file by its header without following a link at the last component, and
// only when it is a regular file; anything else gives {false, 0}.
WavHead media_header_seconds(const std::filesystem::path& file);

// The entries {"file", "seconds", "n"} of the folder's safe WAV names (folders and links
// left out), sorted by line id (or the whole name for other names), take number and name.
// "seconds" is rounded to the millisecond, null when not finite, 0 for an unreadable
// header; "n" is the take number, 0 for names that are no take names. An unreadable or
// absent folder gives the empty list.
Json list_wav_files(const std::filesystem::path& folder);

// "room-tone.wav"'s length in seconds, not rounded (0 for an unreadable header); null when
// there is no such entry or the length is not finite.
Json room_tone_seconds(const std::filesystem::path& project);

// {line id: key, …}.
Json cue_keys_to_value(const std::unordered_map<std::string, std::string>& keys);

}  // namespace dubdesk
