#pragma once
// A stand-in for the demo pack, made by the real tool: a 27 s H.264/AAC film at 24 fps,
// three 48 kHz stereo FLAC stems (the voice a low noise, so its AAC encode needs its whole
// bit rate) and an attribution text, with the model table that names them by their sizes
// and digests.
#include <filesystem>
#include <string>

#include "core/json/json.hpp"

namespace dubdesk::testing {

inline constexpr const char* kDemoPackFiles[] = {
    "tears-of-steel-demo.mp4", "tears-of-steel-voice.flac", "tears-of-steel-music.flac",
    "tears-of-steel-effects.flac", "tears-of-steel-ATTRIBUTION.txt"};

// Writes the five files into `models` (made when missing).
void make_demo_pack(const std::filesystem::path& tool, const std::filesystem::path& models);

// {"packs": [{"id": "demo", "licence", "files": [...]}]} for the files in `models`, each
// with its size and SHA-256 digest, or with 64 zeros (a digest not published yet).
Json demo_catalogue(const std::filesystem::path& models, bool published = true);

// The SHA-256 digest of the file as 64 lowercase hexadecimal digits (sha256sum's).
std::string file_sha256(const std::filesystem::path& file);

// Every file of the folder with its bytes' digest and its modification time: equal before and
// after means nothing was written, moved or removed there.
std::string folder_fingerprint(const std::filesystem::path& folder);

}  // namespace dubdesk::testing
