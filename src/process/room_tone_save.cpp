/*
 * Stores an uploaded WAV as the project's room tone without losing the one it replaces. The upload
 * is checked, the project claimed, the bytes written to a temporary file, and only then is the old
 * tone renamed aside and the new one put in its place. If that last step fails, the old tone is
 * renamed back and the temporary file removed.
 */
#include "process/room_tone_save.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "audio_file/parse.hpp"
#include "core/commit.hpp"
#include "core/time_stamp.hpp"
#include "project/project_dir.hpp"
#include "project/project_guard_wait.hpp"
#include "takes/put_take.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

// Two replacements within one second share a stamp; the later kept name gets "-2", "-3", ….
constexpr int kMaxKeptNamesPerStamp = 1000;

// Renames the earlier tone to the first free kept name and gives that name's path.
SysResult<fs::path> keep_earlier_tone(const fs::path& target, const fs::path& folder) {
  // One stamp serves all tries, so the names differ only in their number.
  const std::string stem = "room-tone-" + compact_stamp(utc_timestamp());
  for (int n = 1; n <= kMaxKeptNamesPerStamp; ++n) {
    const fs::path kept =
        folder / (stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".wav");
    // The rename itself reports a taken name, which leaves no moment between a check and the move.
    auto moved = rename_no_replace(target, kept);
    if (moved) return kept;
    // Only a taken name is worth another try; other errors end the search.
    if (moved.error() != std::errc::file_exists) return tl::unexpected(moved.error());
  }
  return tl::unexpected(std::make_error_code(std::errc::file_exists));
}

}  // namespace

Status install_room_tone(const fs::path& target, const fs::path& folder,
                         const fs::path& incoming) {
  std::error_code ec;
  std::optional<fs::path> kept;
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found && !ec) {
    auto moved = keep_earlier_tone(target, folder);
    if (!moved) return Unexpected(error_io(moved.error()));
    kept = std::move(*moved);
  }
  if (auto committed = commit_file(incoming, target, Commit::Replace); !committed) {
    // The project must not be left without its tone: the earlier one goes back in place.
    if (kept) (void)rename_no_replace(*kept, target);
    return Unexpected(error_new(ErrorCode::RoomToneNotSaved).with_detail(committed.error()));
  }
  return {};
}

Result<double> save_room_tone_task(Studio& studio, std::string_view id, std::string_view wav) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder.error()));
  // Size and format are checked before the claim, so a bad upload fails without waiting for a busy
  // project.
  if (wav.size() > kMaxRoomToneBytes) return Unexpected(error_new(ErrorCode::RoomToneTooBig));
  auto info = parse_wav(std::span(reinterpret_cast<const std::uint8_t*>(wav.data()), wav.size()));
  if (!info) return Unexpected(std::move(info.error()));
  // Held in this local until the task returns, so it spans the write, the renames and the
  // clean-up.
  auto claim = wait_for_project_guard(studio, id);
  if (!claim) return Unexpected(std::move(claim.error()));
  auto incoming = save_incoming(*folder, wav);
  if (!incoming) return Unexpected(std::move(incoming.error()));
  if (auto installed = install_room_tone(*folder / "room-tone.wav", *folder, *incoming);
      !installed) {
    // A separate code, so a failed removal does not hide the install's error.
    std::error_code ignored;
    fs::remove(*incoming, ignored);
    return Unexpected(std::move(installed.error()));
  }
  return info->seconds;
}

}  // namespace dubdesk
