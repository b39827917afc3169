/*
 * Turns the current pick into a library project. import_video takes a shared hold on the pick,
 * opens a job, makes a staging folder and hands its path to import_film, which fills it and
 * returns the chosen script's preview. The order there matters: check_choice comes first because
 * later steps index the pick's lists without testing, and the script is read after the proxy run,
 * since a subtitle stream becomes a file there. No project enters the library before
 * commit_imported_project.
 */
#include "import/film_import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "core/diagnostics.hpp"
#include "core/file_names.hpp"
#include "core/files.hpp"
#include "core/time_stamp.hpp"
#include "core/utf8.hpp"
#include "ffmpeg/probe.hpp"
#include "import/film_document.hpp"
#include "import/film_link.hpp"
#include "import/import_jobs.hpp"
#include "import/project_commit.hpp"
#include "library/project_record.hpp"
#include "mix/mix_document.hpp"
#include "picture/frame_scan.hpp"
#include "picture/proxy_run.hpp"
#include "project/project_id.hpp"
#include "project/staging.hpp"
#include "subtitles/subtitle_tracks.hpp"
#include "timecode/timecode.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// The order carries meaning: the list form, the index of a found key and the slots in the decoder
// all follow it, so they have to change together.
constexpr std::array<std::string_view, 3> kChoiceKeys = {"bed", "reference", "subtitle"};

Decoded<std::optional<std::size_t>> decode_stream(std::string_view key, const Json& value) {
  if (value.is_null()) return std::nullopt;
  auto number = ArgDecoder<std::uint64_t>::decode(value);
  if (!number) return tl::unexpected(reason_in_field(key, number.error()));
  return static_cast<std::size_t>(*number);
}

// A failure the import goes on without; it never reaches the user.
void report(std::string_view sentence, const AppError& error) {
  diagnostics("dubdesk::import")->warn("{}: {}", sentence, error_text(error));
}

// Makes the numbers usable as indexes for the rest of the import. A film with audio must have a
// bed and one without must have none: with two audio streams, beds 0 and 1 pass while 2 or no bed
// fails; with no audio streams a given bed always fails, since even 0 >= 0.
Status check_choice(const PickedFilm& pick, const Choice& choice) {
  const std::size_t audio = pick.probe.audio.size();
  if (choice.bed ? *choice.bed >= audio : audio > 0) {
    return Unexpected(error_new(ErrorCode::ImportNoBed));
  }
  if (choice.reference && (*choice.reference >= audio || choice.reference == choice.bed)) {
    return Unexpected(error_new(ErrorCode::ImportReferenceSame));
  }
  if (choice.subtitle && *choice.subtitle >= pick.subtitles.size()) {
    return Unexpected(error_invalid("no such subtitles"));
  }
  return {};
}

// Links the film into "source" (or copies it, when asked); gives "source/<name>", or none
// when original.json records the film's path instead.
Result<std::optional<std::string>> keep_original(const fs::path& staging, const fs::path& film,
                                                 bool copy) {
  const std::string name = safe_file_name(file_name_text(film));
  const fs::path folder = staging / "source";
  if (const std::error_code failed = create_folder_all(folder)) {
    return Unexpected(error_io(failed));
  }
  // The link is tried first in both modes. Without `copy` its error stays in ec, which leads past
  // the return below to recording the path.
  std::error_code ec = link_film(film, folder / name);
  if (ec && copy) {
    ec.clear();
    fs::copy_file(film, folder / name, ec);
  }
  if (!ec) return "source/" + name;
  // Plain remove deletes only an empty folder. If a failed copy left a partial file in it, this
  // gives an error and the import stops, instead of recording a path beside a broken copy.
  if (fs::remove(folder, ec); ec) return Unexpected(error_io(ec));
  if (auto written = write_original_ref(staging, film); !written) {
    return Unexpected(std::move(written).error());
  }
  return std::nullopt;
}

std::vector<fs::path> sidecar_paths(const PickedFilm& pick) {
  std::vector<fs::path> paths;
  for (const SubtitleChoice& choice : pick.subtitles) {
    if (const auto* path = std::get_if<fs::path>(&choice)) paths.push_back(*path);
  }
  return paths;
}

// Finds the file behind the chosen subtitles and reads it. A sidecar is read from its own path; a
// stream inside the film is read from the output of the job with the same number, so the proxy run
// must have finished. No choice gives none, which is not an error.
Result<std::optional<ScriptPreview>> script_draft(const PickedFilm& pick, const Choice& choice,
                                                  const std::vector<SubtitleJob>& jobs,
                                                  LastScript& last_script) {
  if (!choice.subtitle) return std::nullopt;
  const SubtitleChoice& source = pick.subtitles[*choice.subtitle];
  fs::path file;
  if (const auto* path = std::get_if<fs::path>(&source)) {
    file = *path;
  } else {
    const std::size_t stream = std::get<std::size_t>(source);
    const auto job = std::find_if(jobs.begin(), jobs.end(),
                                  [stream](const SubtitleJob& j) { return j.number == stream; });
    if (job == jobs.end()) return Unexpected(error_internal("the chosen subtitles were not written"));
    file = job->output;
  }
  auto preview = read_picked_script(last_script, file);
  if (!preview) return Unexpected(std::move(preview).error());
  return std::move(*preview);
}

// A failed write is logged and the subtitles folder discarded, so that none stays behind without
// its list; the import still goes on.
void write_subtitles_list(const fs::path& staging, const PickedFilm& pick,
                          const std::vector<SubtitleJob>& jobs) {
  const fs::path folder = staging / "subtitles";
  const auto copied = copy_sidecar_scripts(sidecar_paths(pick), folder, subtitle_job_names(jobs));
  if (auto written = write_subtitle_index(folder, jobs, copied); !written) {
    report("the subtitles list was not written", written.error());
    discard_path(folder);
  }
}

// Only the bed kind, the first duck value and the sep settings depend on the bed. Without one the
// other duck values are still filled in, and sep keeps its default.
Mix initial_mix(bool has_bed) {
  Mix mix;
  mix.v = 1;
  mix.layout = Layout::Stereo;
  mix.bed.kind = has_bed ? BedKind::Original : BedKind::None;
  mix.bed.duck = Duck{has_bed, 20, 200, 150, 500, DuckBand::Speech};
  if (has_bed) mix.bed.sep = Sep{true, false, Level{0, false}, Level{0, false}};
  return mix;
}

}  // namespace

// Both accepted shapes are reduced to three pointers into `value`, then decoded by one loop.
// {"bed": 1, "subtitle": null} gives a pointer to 1, no pointer and a pointer to null, so bed is 1
// and the others stay unset. The list [1, null, 0] gives bed 1 and subtitle 0. A list of another
// length ends in the "an object" error.
Decoded<Choice> ArgDecoder<Choice>::decode(const Json& value) {
  std::array<const Json*, 3> fields = {nullptr, nullptr, nullptr};
  if (value.is_array() && value.size() == 3) {
    for (std::size_t i = 0; i < 3; ++i) fields[i] = &value[i];
  } else if (value.is_object()) {
    for (const auto& [key, field] : value.items()) {
      const auto known = std::find(kChoiceKeys.begin(), kChoiceKeys.end(), key);
      if (known == kChoiceKeys.end()) {
        return tl::unexpected(fmt::format(
            "unknown field `{}`, expected one of `bed`, `reference`, `subtitle`", key));
      }
      fields[static_cast<std::size_t>(known - kChoiceKeys.begin())] = &field;
    }
  } else {
    return tl::unexpected(reason_expected("an object", value));
  }
  Choice choice;
  std::array<std::optional<std::size_t>*, 3> slots = {&choice.bed, &choice.reference,
                                                      &choice.subtitle};
  for (std::size_t i = 0; i < 3; ++i) {
    if (fields[i] == nullptr) continue;
    auto stream = decode_stream(kChoiceKeys[i], *fields[i]);
    if (!stream) return tl::unexpected(std::move(stream).error());
    *slots[i] = *stream;
  }
  return choice;
}

std::optional<std::string> spoken_language(PickedFilm& pick, std::optional<std::size_t> stream) {
  if (!stream) return std::nullopt;
  auto languages = pick.languages.lock();
  if (!languages || *stream >= (*languages)->size()) return std::nullopt;
  return (**languages)[*stream];
}

// The tool's location and the choice are checked before the long tool runs. A failed step returns
// at once, apart from the subtitles list, and the half-filled staging folder stays with the
// caller.
Result<std::optional<ScriptPreview>> import_film(const Result<fs::path>& tool_location,
                                                 const fs::path& staging, PickedFilm& pick,
                                                 const Choice& choice, const std::string& title,
                                                 bool copy, Job& job, LastScript& last_script) {
  if (!tool_location) return Unexpected(tool_location.error());
  const fs::path& tool = *tool_location;
  if (auto checked = check_choice(pick, choice); !checked) return Unexpected(checked.error());
  const Probe& probe = pick.probe;

  job.report("scan", 0);
  const auto scan = scan_frames(tool, pick.path, probe.duration, job);
  auto decision = decide_rate(scan, probe);
  if (!decision) return Unexpected(std::move(decision).error());
  const Timecode origin = origin_timecode(probe, decision->rate);

  auto source = keep_original(staging, pick.path, copy);
  if (!source) return Unexpected(std::move(source).error());

  job.report("probe", 0);
  const std::string rate = rate_text(decision->rate);
  auto pipeline = choose_pipeline(
      tool, pick.path.string(),
      picture_pipelines(proxy_size(probe.width, probe.height), logical_processors()), rate,
      job.ticket());
  if (!pipeline) return Unexpected(std::move(pipeline).error());

  ProxyStreams streams{choice.bed, choice.reference, std::nullopt};
  if (choice.subtitle) {
    // The proxy run is told only about subtitles inside the film; script_draft reads a sidecar
    // directly. With pick.subtitles of {0, 1, a path}, choice 1 passes stream 1 and choice 2
    // passes none.
    if (const auto* index = std::get_if<std::size_t>(&pick.subtitles[*choice.subtitle])) {
      streams.subtitle = *index;
    }
  }
  auto outcome = proxy_run(tool, pick.path, staging, *pipeline, rate, streams, probe,
                           decision->vfr, job);
  if (!outcome) return Unexpected(std::move(outcome).error());
  auto proxy = probe_media(tool, staging / "picture.mp4");
  if (!proxy) return Unexpected(std::move(proxy).error());
  job.report("finish", 1);

  // Read before write_subtitles_list, which may discard the subtitles folder. A chosen script that
  // cannot be read fails the import, unlike the list.
  auto draft = script_draft(pick, choice, outcome->jobs, last_script);
  if (!draft) return Unexpected(std::move(draft).error());
  write_subtitles_list(staging, pick, outcome->jobs);

  FilmInfo film;
  film.source = std::move(*source);
  // The casts avoid whole-number division: a rate of 24000/1001 gives about 23.976, not 23. The
  // exact fraction is kept in picture.rate.
  film.fps = static_cast<double>(decision->rate.num) / static_cast<double>(decision->rate.den);
  film.frames = film_frames(*decision, scan, probe.duration);
  film.width = probe.width;
  film.height = probe.height;
  film.bed_lufs = choice.bed ? outcome->stats.lufs : std::nullopt;
  film.has_bed = choice.bed.has_value();
  film.built = utc_timestamp();
  // The spoken language is taken from the reference when there is one and from the bed otherwise.
  // The reference is kept only as a yes or no, while the bed is kept by its stream number.
  film.picture = FilmPicture{
      .rate = decision->rate,
      .timecode = format_timecode(origin, 0),
      .vfr = decision->vfr,
      .proxy = ProxyInfo{proxy->width, proxy->height, outcome->stats.frames, outcome->stats.dup,
                         outcome->stats.drop, pipeline->name},
      .bed_track = choice.bed ? std::optional<std::uint64_t>(*choice.bed) : std::nullopt,
      .reference = choice.reference.has_value(),
      .spoken = spoken_language(pick, choice.reference ? choice.reference : choice.bed),
  };
  if (auto written = write_json_pretty(staging / "film.json", film_info_json(film)); !written) {
    return Unexpected(std::move(written).error());
  }
  if (auto written = write_mix(staging / "mix.json", initial_mix(film.has_bed)); !written) {
    return Unexpected(std::move(written).error());
  }
  // The script starts without lines even when subtitles were chosen; the draft goes back to the
  // caller as a preview and is not stored here.
  if (auto written = write_json_pretty(staging / "script.json",
                                       Json{{"title", title}, {"lines", Json::array()}});
      !written) {
    return Unexpected(std::move(written).error());
  }
  if (auto written = write_json_pretty(staging / "session.json",
                                       Json{{"lines", Json::object()}, {"takes", Json::object()}});
      !written) {
    return Unexpected(std::move(written).error());
  }
  return std::move(*draft);
}

// current_pick gives a shared hold, so the film stays alive if another is picked while this import
// runs. The job begins only once a pick is found, so a call without one does not stop a running
// import or measurement.
Result<Json> import_video(AppHandle& app, const Studio& studio, PickedVideo& picked,
                          const JobKinds& jobs, LastScript& last_script,
                          const Choice& choice) {
  auto pick = current_pick(picked);
  if (!pick) return Unexpected(std::move(pick).error());
  Job job(app.emitter, "", std::string(kImportJob), jobs.begin(kImportJob));
  std::string title = utf8_lossy((*pick)->path.stem().string());
  if (title.empty()) title = "video";
  const std::string id = new_project_id(studio, title);

  auto staging = create_staging_folder(studio);
  if (!staging) return Unexpected(std::move(staging).error());
  // Passing false for `copy` means that a film that cannot be linked is recorded by its path and
  // not duplicated.
  auto draft = import_film(studio.ffmpeg, staging->path(), **pick, choice, title, false, job,
                           last_script);
  if (!draft) return Unexpected(std::move(draft).error());
  Project project;
  project.id = id;
  project.title = title;
  project.kind = "video";
  project.created = utc_timestamp();
  project.source = file_name_text((*pick)->path);
  if (auto committed = commit_imported_project(studio, std::move(*staging), project, job); !committed) {
    return Unexpected(std::move(committed).error());
  }
  // The project is in the library now: whatever happens to the pick, the import succeeded,
  // and answering an error would make a retry import the film a second time.
  if (auto held = picked.pick.lock()) {
    (*held)->reset();
  } else {
    report("the pick was not cleared", held.error());
  }
  return Json{{"id", id}, {"script", *draft ? script_preview_json(**draft) : Json(nullptr)}};
}

}  // namespace dubdesk
