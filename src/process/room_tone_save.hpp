#pragma once
// Storing an uploaded room tone as the project's "room-tone.wav". A tone it replaces is
// kept beside it as "room-tone-<stamp>.wav"; nothing deletes kept tones.
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "core/error.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// The largest body accepted (64 MiB).
inline constexpr std::size_t kMaxRoomToneBytes = 67108864;

// Checks the WAV body, then under the project's claim writes it to a temporary file and
// installs it; gives the tone's seconds. On a failed install the temporary file is removed.
Result<double> save_room_tone_task(Studio& studio, std::string_view id, std::string_view wav);

// Moves an existing "room-tone.wav" (`target`) aside under a kept name no other file has
// ("io" "detail" when it cannot), then renames `incoming` onto the target
// ("roomTone.notSaved" "detail" when it cannot, after moving the earlier tone back).
Status install_room_tone(const std::filesystem::path& target, const std::filesystem::path& folder,
                         const std::filesystem::path& incoming);

}  // namespace dubdesk
