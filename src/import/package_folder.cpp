/*
 * Copies a picked project folder into the library as a new project. import_package asks for the
 * folder, and read_source_folder does its checks before a staging folder exists, so a package it
 * refuses leaves nothing behind. build_project then fills the staging folder in a fixed order,
 * because the session is checked against the takes already copied there. The commit comes last and
 * uses the same id that build_project wrote to project.json.
 */
#include "import/package_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/files.hpp"
#include "core/job/job.hpp"
#include "core/json/script_line_ids.hpp"
#include "core/last_error.hpp"
#include "core/time_stamp.hpp"
#include "core/utf8.hpp"
#include "core/wav_names.hpp"
#include "import/import_jobs.hpp"
#include "library/project_record.hpp"
#include "mix/mix_checks.hpp"
#include "mix/mix_document.hpp"
#include "project/film_settings.hpp"
#include "project/project_id.hpp"
#include "project/staging.hpp"
#include "session/script_checks.hpp"
#include "session/session_checks.hpp"
#include "session/session_document.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 3> kRequired = {"script.json", "film.json", "picture.mp4"};
// picture.mp4 was already required by read_source_folder; room-tone.wav may be absent, as a copy
// that finds no file gives false and not an error.
constexpr std::array<std::string_view, 2> kCopiedRootFiles = {"picture.mp4", "room-tone.wav"};
// Each folder is read one level deep, so a nested one such as "takes/trash" needs its own entry.
constexpr std::array<std::string_view, 5> kMediaFolders = {"ai", "takes", "takes/trash",
                                                           "processed", "processed/preview"};

// Links are followed for the files in the root of the package and passed over inside the media
// folders.
enum class Links { Follow, PassOver };

// Copies the file when it is a regular one (a link followed only when asked); false when it
// is anything else (absent, a folder, a link, a FIFO, a device), which is passed over.
// Opening never waits on a FIFO.
SysResult<bool> copy_regular_file(const fs::path& from, const fs::path& to, Links links) {
  const int no_follow = links == Links::PassOver ? O_NOFOLLOW : 0;
  // O_NONBLOCK lets the open return on a FIFO that has no writer, and O_NOCTTY keeps a terminal
  // from becoming the controlling one. With O_NOFOLLOW a link fails with ELOOP, which the test
  // below turns into false.
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | no_follow));
  if (!in) {
    if (errno == ENOENT || errno == ELOOP) return false;
    return tl::unexpected(last_error());
  }
  struct stat info {};
  // The type is read from the open descriptor and not from the path, so it belongs to the very
  // file that is copied, even if the name is changed meanwhile.
  if (::fstat(in.get(), &info) != 0) return tl::unexpected(last_error());
  if (!S_ISREG(info.st_mode)) return false;
  // O_EXCL refuses a target that already exists, so a copy never overwrites an earlier one.
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!out) return tl::unexpected(last_error());
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(last_error());
    }
    if (got == 0) break;
    if (auto written = write_all_bytes(out.get(), std::string_view(buffer.data(), got)); !written) {
      return tl::unexpected(written.error());
    }
  }
  // The close is checked because some file systems report a failed write only then, and a
  // destructor could not return the error.
  if (out.close() != 0) return tl::unexpected(last_error());
  return true;
}

AppError copy_failed(std::string_view name, const std::error_code& cause) {
  return error_new(ErrorCode::FileWriteFailed).with_string("file", std::string(name)).with_detail(cause);
}

// Two failures are told apart: a failed read gives the reader's own error, and an empty result
// gives the missing-file error with the file's name.
Result<Json> read_required_json(const fs::path& folder, std::string_view name) {
  auto value = read_json_file(folder / name);
  if (!value) return Unexpected(std::move(value).error());
  if (!*value) {
    return Unexpected(
        error_new(ErrorCode::ProjectFileMissing).with_string("file", std::string(name)));
  }
  return std::move(**value);
}

// A document that is no object, a missing key and a value that is no string all give none, so an
// odd optional text does not fail the import.
std::optional<std::string> text_member(const Json& document, std::string_view key) {
  if (!document.is_object()) return std::nullopt;
  const auto found = document.find(key);
  if (found == document.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// One level of a media folder: its regular files with plain WAV names ("cues.json" too
// in "processed"). A folder that cannot be listed, or an entry that cannot be read, is
// passed over.
Status copy_media_folder(const fs::path& source, const fs::path& target, std::string_view relative) {
  std::error_code ec;
  fs::directory_iterator entries(source / relative, ec);
  // Returning before the target is made means that an absent source folder leaves no empty one in
  // the project.
  if (ec) return {};
  const fs::path into = target / relative;
  fs::create_directories(into, ec);
  if (ec) return Unexpected(error_io(ec));
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    if (ec) break;
    // symlink_status looks at the entry itself, so a link to a WAV is skipped here; PassOver on
    // the copy keeps the same rule if the entry changes in between.
    const fs::file_status status = entries->symlink_status(ec);
    if (ec || !fs::is_regular_file(status)) continue;
    const std::string name = utf8_lossy(entries->path().filename().native());
    const bool wanted = is_safe_wav_name(name) || (relative == "processed" && name == "cues.json");
    if (!wanted) continue;
    auto copied = copy_regular_file(entries->path(), into / name, Links::PassOver);
    if (!copied) return Unexpected(copy_failed(std::string(relative) + "/" + name, copied.error()));
  }
  return {};
}

struct SourceFolder {
  fs::path path;
  Json script;
  Json film;  // the settings kept from its film.json
  std::optional<std::string> film_name;  // film.json's "film"
};

// The order matters: the files must be there before they are parsed, and the film settings must be
// accepted before the script check can take the frame count from them.
Result<SourceFolder> read_source_folder(const fs::path& path) {
  for (std::string_view name : kRequired) {
    if (!is_existing_file(path / name)) {
      return Unexpected(error_new(ErrorCode::PackageMissing).with_string("file", std::string(name)));
    }
  }
  auto script = read_required_json(path, "script.json");
  if (!script) return Unexpected(std::move(script).error());
  auto film_document = read_required_json(path, "film.json");
  if (!film_document) return Unexpected(std::move(film_document).error());
  auto film = outside_film_settings(*film_document);
  if (!film) {
    return Unexpected(error_new(ErrorCode::ProjectFileInvalid)
                          .with_string("file", "film.json")
                          .with_detail(film.error() == FilmFault::NoFpsOrFrames ? "no fps or frames"
                                       : film.error() == FilmFault::NoVoiceLufs ? "no voiceLufs"
                                                                                 : "film.json: bad clock or voice level"));
  }
  if (auto valid = validate_script(*script, true, (*film)["frames"].get<std::uint64_t>()); !valid) {
    return Unexpected(std::move(valid).error());
  }
  return SourceFolder{path, std::move(*script), std::move(*film), text_member(*film_document, "film")};
}

// Everything from the copy to the last document, into the staging folder.
Status build_project(Job& job, const SourceFolder& source, const fs::path& target,
                     const std::string& id, const std::string& folder_name) {
  job.send("copy", 0);
  // script.json is copied byte for byte although it was also parsed for checking, while film.json
  // is written from the kept settings and not copied.
  if (auto copied = copy_regular_file(source.path / "script.json", target / "script.json",
                                      Links::Follow);
      !copied) {
    return Unexpected(copy_failed("script.json", copied.error()));
  }
  if (auto written = write_json_pretty(target / "film.json", source.film); !written) return written;
  for (std::string_view name : kCopiedRootFiles) {
    if (auto copied = copy_regular_file(source.path / name, target / name, Links::Follow); !copied) {
      return Unexpected(copy_failed(name, copied.error()));
    }
  }
  job.send("copy", 0.3);
  for (std::string_view folder : kMediaFolders) {
    if (auto copied = copy_media_folder(source.path, target, folder); !copied) return copied;
  }
  job.send("copy", 0.9);

  auto read = read_session(source.path / "session.json");
  if (!read) return Unexpected(std::move(read).error());
  Session session = *read ? std::move(**read) : Session{};
  // An empty session, used when the package has none, goes through the same check. The takes
  // folder given here is the one in staging, so this must stay after the media copy.
  if (auto valid = validate_session(session, script_line_ids(source.script), target / "takes");
      !valid) {
    return valid;
  }
  if (auto written = write_session_json(target / "session.json", session); !written) return written;
  if (auto written = write_mix(target / "mix.json", default_mix("film", source.film, Layout::Stereo));
      !written) {
    return written;
  }
  Project project;
  project.id = id;
  // The script's own title wins; the folder's name is used only when the title is missing or is
  // not a string.
  project.title = text_member(source.script, "title").value_or(folder_name);
  project.short_title = text_member(source.script, "short");
  project.kind = "film";
  project.created = utc_timestamp();
  project.source = source.film_name;
  project.origin = utf8_lossy(source.path.native());
  if (auto written = write_project_json(target / "project.json", project); !written) return written;
  job.send("finish", 1);
  return {};
}

}  // namespace

Result<std::optional<std::string>> import_package(AppHandle& app, const Studio& studio,
                                                  std::string title) {
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked).error());
  const auto picked = app.dialogs.pick_folder(DialogRequest{std::move(*checked), {}, {}, {}});
  if (!picked) return std::nullopt;

  auto source = read_source_folder(*picked);
  if (!source) return Unexpected(std::move(source).error());
  const std::string folder_name = file_name_text(*picked);
  const std::string id = new_project_id(studio, folder_name);
  auto staging = create_staging_folder(studio);
  if (!staging) return Unexpected(std::move(staging).error());
  // The import cannot be cancelled: its ticket never goes stale.
  const JobCounter uncancelled;
  Job job(app.emitter, "", std::string(kImportJob), uncancelled.join());
  if (auto built = build_project(job, *source, staging->path(), id, folder_name); !built) {
    return Unexpected(std::move(built).error());
  }
  if (auto committed = commit_staging_folder(studio, std::move(*staging), id); !committed) {
    return Unexpected(std::move(committed).error());
  }
  return std::optional<std::string>(id);
}

}  // namespace dubdesk
