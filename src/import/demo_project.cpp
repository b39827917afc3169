/*
 * Builds the demo project from the files of the "demo" pack. create_demo first checks the pack,
 * the ffmpeg tool, the script and the film, and only then makes a staging folder. fill_staging
 * runs the ordinary film import into it, adds the ready-made stems with their record, encodes the
 * reference audio and writes the script. Both work under one import job, whose ticket covers the
 * ffmpeg run and whose job goes on to the final commit. The models folder is only read from.
 */
#include "import/demo_project.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include "auto/catalogue.hpp"
#include "auto/model_digest.hpp"
#include "auto/models_folder.hpp"
#include "core/files.hpp"
#include "core/host/emitter.hpp"
#include "core/job/job.hpp"
#include "core/time_stamp.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/probe.hpp"
#include "import/demo_script.hpp"
#include "import/film_import.hpp"
#include "import/import_jobs.hpp"
#include "import/pick_video.hpp"
#include "import/project_commit.hpp"
#include "library/project_record.hpp"
#include "project/project_id.hpp"
#include "project/staging.hpp"
#include "session/script_checks.hpp"
#include "stems/bed_source.hpp"
#include "stems/stems_record.hpp"
#include "takes/json_object_file.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPack = "demo";
constexpr std::string_view kFilm = "tears-of-steel-demo.mp4";
constexpr std::string_view kVoice = "tears-of-steel-voice.flac";
constexpr std::string_view kAttribution = "tears-of-steel-ATTRIBUTION.txt";

// Pairs a file's name in the models folder with the name it gets in the project's "stems" folder.
struct StemFile {
  std::string_view pack_name;
  std::string_view project_name;
};
// The voice has to stay first, because fill_staging takes entry 0 as the source of the reference
// audio.
constexpr std::array<StemFile, 3> kStems = {{
    {kVoice, "original-voice.flac"},
    {"tears-of-steel-music.flac", "original-music.flac"},
    {"tears-of-steel-effects.flac", "original-effects.flac"},
}};

// The demo is built without progress: its import reports to no window.
class NoWindows final : public Emitter {
 public:
  void emit_all(std::string_view, const Json&) override {}
  void emit_to(std::string_view, std::string_view, const Json&) override {}
};

AppError write_failed(std::string_view file, const std::error_code& ec) {
  return error_new(ErrorCode::FileWriteFailed).with_string("file", std::string(file)).with_detail(ec);
}

// A byte-for-byte copy to a new file; the target's name is the error's "file".
Status copy_new_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // Without an overwrite option an existing target is an error, so a copy cannot silently replace
  // a file.
  fs::copy_file(from, to, fs::copy_options::none, ec);
  if (ec) return Unexpected(write_failed(file_name_text(to), ec));
  return {};
}

// Seconds as samples at 48 kHz: not a number gives 0, the signed 64-bit range bounds it.
std::uint64_t samples_at_48k(double seconds) {
  const double samples = std::round(seconds * 48000.0);
  if (std::isnan(samples) || samples <= 0) return 0;
  // As a double this limit is 2 to the power of 63, just above the largest signed value, so such
  // input is bounded before the cast. An ordinary 27 seconds gives 27 × 48000 = 1296000.
  if (samples >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::uint64_t>(samples);
}

// The voice stem's digest, the stems' "model": the catalogue's, else that of the file.
std::string voice_digest(const fs::path& models, const CataloguePack& pack) {
  for (const auto& file : pack.files) {
    // The sha256 listed in the catalogue stands in when model_file_digest has no value to give.
    if (file->name == kVoice) return model_file_digest(models, *file).value_or(file->sha256);
  }
  return {};
}

// Everything but project.json, in the order of the build's steps.
Status fill_staging(const Studio& studio, const fs::path& models, const CataloguePack& pack,
                    const Json& script, const fs::path& staging, PickedFilm& film, Job& job,
                    LastScript& last_script) {
  // Relies on create_demo having checked studio.ffmpeg; without a tool this dereference would not
  // be valid.
  const fs::path& tool = *studio.ffmpeg;
  Choice choice;
  // Chooses the first audio track as the bed. A film without audio leaves the choice unset.
  if (!film.probe.audio.empty()) choice.bed = 0;
  // Has to run first: the steps below read film.json and picture.mp4 from the staging folder,
  // which starts out without them.
  if (auto imported = import_film(studio.ffmpeg, staging, film, choice, std::string(kDemoTitle),
                                  true, job, last_script);
      !imported) {
    return Unexpected(std::move(imported).error());
  }

  const fs::path stems = staging / "stems";
  std::error_code ec;
  fs::create_directories(stems, ec);
  if (ec) return Unexpected(write_failed("stems", ec));
  for (const StemFile& stem : kStems) {
    if (auto copied = copy_new_file(models / stem.pack_name, stems / stem.project_name); !copied) {
      return copied;
    }
  }

  auto document = load_json_file(staging / "film.json");
  if (!document) return Unexpected(std::move(document).error());
  if (!*document) {
    return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", "film.json"));
  }
  // A reference into the loaded document, so the members set further down join those of the import
  // and the whole is written back once.
  Json& film_json = **document;
  auto bed = bed_source(studio, staging, film_json);
  if (!bed) return Unexpected(std::move(bed).error());
  // The stems record needs the bed's key, so having no bed ends the build instead of leaving a
  // record without one.
  if (!*bed) return Unexpected(error_new(ErrorCode::SeparateNoBed));
  auto picture = probe_media(tool, staging / "picture.mp4");
  if (!picture) return Unexpected(std::move(picture).error());
  // Ties the stems to the bed by its key. The length is that of the imported picture.mp4, not of
  // the stem files.
  const StemsRecord record{1, (*bed)->key, voice_digest(models, pack), samples_at_48k(picture->duration)};
  if (auto written = write_separation_record(stems / "original.json", record); !written) {
    return written;
  }

  const fs::path voice = stems / kStems[0].project_name;
  // Encodes the voice stem as AAC; -y lets ffmpeg replace an existing reference.m4a without
  // asking. Running under the job's ticket makes the encoding stoppable along with the import.
  if (auto made = FfmpegRun(tool, {"-loglevel", "error", "-y", "-i", voice.string(), "-c:a", "aac",
                                   "-b:a", "192k", (staging / "reference.m4a").string()})
                      .under(job.ticket())
                      .run();
      !made) {
    return Unexpected(std::move(made).error());
  }
  // Set only after the encoding succeeded, so film.json does not announce reference audio that
  // could not be made.
  film_json["reference"] = true;
  film_json["spoken"] = "en";
  if (auto written = write_json_pretty(staging / "film.json", film_json); !written) return written;

  if (auto copied = copy_new_file(models / kAttribution, staging / "ATTRIBUTION.txt"); !copied) {
    return copied;
  }
  if (auto written = write_json_pretty(staging / "script.json", script); !written) {
    return written;
  }
  return {};
}

}  // namespace

Result<std::string> create_demo(const Studio& studio, const Auto& automation,
                                const JobKinds& jobs, LastScript& last_script) {
  // Held to the end, so the folder cannot move while its files are read.
  auto models = models_folder(automation);
  if (!models) return Unexpected(std::move(models).error());
  NoWindows no_windows;
  // Begun before the checks, so the ticket spans the whole build. The window name is empty because
  // NoWindows drops what is sent.
  Job job(no_windows, "", std::string(kImportJob), jobs.begin(kImportJob));

  auto pack = model_pack(automation.catalogue, kPack);
  if (!pack) return Unexpected(std::move(pack).error());
  // The check takes a list of packs, so the single pack is passed as a span of one.
  if (!missing_model_files(models->path(), std::span(&*pack, 1)).empty()) {
    return Unexpected(error_new(ErrorCode::AutoModelMissing));
  }
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  const Json script = demo_script();
  // The built-in script passes through the same check as a user's document, against the clip's 648
  // frames. An edit to the lines that breaks a rule therefore fails here, before any folder is
  // made.
  if (auto checked = validate_script(script, true, kDemoFrames); !checked) {
    return Unexpected(std::move(checked).error());
  }
  auto film = inspect_video(*studio.ffmpeg, models->path() / kFilm);
  if (!film) return Unexpected(std::move(film).error());

  const std::string id = new_project_id(studio, kDemoTitle);
  auto staging = create_staging_folder(studio);
  if (!staging) return Unexpected(std::move(staging).error());
  // The film goes in as a mutable reference, and the staging folder stays owned here until the
  // commit takes it over.
  if (auto filled = fill_staging(studio, models->path(), *pack, script, staging->path(), **film,
                                 job, last_script);
      !filled) {
    return Unexpected(std::move(filled).error());
  }
  Project project;
  project.id = id;
  project.title = kDemoTitle;
  // Film projects are "video", while those made without a film are "audio".
  project.kind = "video";
  project.created = utc_timestamp();
  project.source = std::string(kFilm);
  project.credit = std::string(kDemoCredit);
  if (auto committed = commit_imported_project(studio, std::move(*staging), project, job); !committed) {
    return Unexpected(std::move(committed).error());
  }
  return id;
}

}  // namespace dubdesk
