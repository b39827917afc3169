#include "mix/voice_level.hpp"

#include <cmath>
#include <filesystem>
#include <utility>

#include "core/files.hpp"
#include "project/project_dir.hpp"
#include "project/project_lock.hpp"

namespace dubdesk {

Status set_voice_level(const Studio& studio, std::string_view id, double lufs) {
  auto folder = project_dir(studio, id);
  if (!folder) return Unexpected(std::move(folder.error()));
  if (!(lufs >= -30.0 && lufs <= -8.0)) {
    return Unexpected(error_invalid("voice level is -30 to -8 LUFS"));
  }
  // A film import or a timecode change rewriting film.json meanwhile would lose one of the
  // two updates: the read and the write happen under the project's documents lock.
  auto lock = lock_project(*folder);
  if (!lock) return Unexpected(std::move(lock.error()));
  const std::filesystem::path file = *folder / "film.json";
  auto read = read_json_file(file);
  if (!read) return Unexpected(std::move(read.error()));
  if (!*read || !(*read)->is_object()) {
    return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", "film.json"));
  }
  Json& film = **read;
  // std::round rounds halves away from zero.
  film["voiceLufs"] = std::round(lufs * 10.0) / 10.0;
  film["voiceLevelSet"] = true;
  return write_json_pretty(file, film);
}

}  // namespace dubdesk
