/*
 * Plans the subtitle outputs of a film, turns them into ffmpeg arguments and records which files
 * came out. The planned jobs carry the flow: their names seed the clash check for copied scripts,
 * their paths go into the arguments, and the index step looks at those same paths to see what was
 * written. The index therefore has to be written after the tool has ended and the scripts have
 * been copied.
 */
#include "subtitles/subtitle_tracks.hpp"

#include <fmt/format.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

#include "core/file_names.hpp"
#include "core/files.hpp"
#include "script/last_script.hpp"

namespace dubdesk {
namespace {

constexpr int kMaxCandidates = 99;

// ICU lowers non-ASCII letters too, so "É.srt" and "é.srt" count as one name, as on a file system
// that ignores case.
std::string lower_case(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(out);
  return out;
}

// `names` has to hold lower-case text already; just the candidate is lowered here.
bool taken(const std::vector<std::string>& names, const std::string& candidate) {
  return std::find(names.begin(), names.end(), lower_case(candidate)) != names.end();
}

}  // namespace

std::vector<SubtitleJob> plan_subtitle_jobs(const std::vector<ProbeSubtitle>& streams,
                                            std::optional<std::size_t> chosen,
                                            const std::filesystem::path& folder) {
  std::vector<SubtitleJob> jobs;
  for (std::size_t seen = 0; seen < streams.size(); ++seen) {
    const ProbeSubtitle& stream = streams[seen];
    // Position sets the limit, the stream's own number the exception: 40 streams numbered from 0
    // with 35 chosen give jobs 0 to 31 and 35.
    if (seen >= kMaxSubtitleJobs && chosen != stream.index) continue;
    SubtitleJob job;
    job.number = stream.index;
    job.extension = stream.codec == "ass" || stream.codec == "ssa" ? "ass" : "srt";
    job.map = "0:s:" + std::to_string(stream.index);
    const std::string language = stream.language ? "." + *stream.language : std::string();
    // Stream 2 with language "en" and codec "subrip" maps as "0:s:2" but is named
    // "track-3.en.srt", since names count from 1.
    job.track = Track{"track-" + std::to_string(stream.index + 1) + language + "." + job.extension,
                      stream.codec, stream.language, stream.title, false};
    job.output = folder / job.track.name;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// With start 0 and video_start 0.5 this gives "-0.500000", which moves the tracks half a second
// earlier.
std::string subtitle_offset_text(const Probe& probe) {
  return fmt::format("{:.6f}", -(probe.video_start - probe.start));
}

// ffmpeg applies options to the output file that follows them, so the codec and offset are
// repeated before each path.
Args subtitle_output_args(const std::vector<SubtitleJob>& jobs, const std::string& offset) {
  Args args;
  for (const SubtitleJob& job : jobs) {
    args.insert(args.end(), {"-map", job.map, "-c:s", job.extension, "-output_ts_offset", offset,
                             job.output.string()});
  }
  return args;
}

std::vector<std::string> subtitle_job_names(const std::vector<SubtitleJob>& jobs) {
  std::vector<std::string> names;
  for (const SubtitleJob& job : jobs) names.push_back(job.track.name);
  return names;
}

std::vector<Track> copy_sidecar_scripts(const std::vector<std::filesystem::path>& scripts,
                                        const std::filesystem::path& folder,
                                        const std::vector<std::string>& job_names) {
  std::vector<std::string> names;
  for (const std::string& name : job_names) names.push_back(lower_case(name));
  std::vector<Track> copied;
  for (const std::filesystem::path& script : scripts) {
    std::error_code ec;
    const auto status = std::filesystem::status(script, ec);
    if (ec || !std::filesystem::is_regular_file(status)) continue;
    const auto size = std::filesystem::file_size(script, ec);
    if (ec || size > kMaxScriptBytes) continue;
    const std::string label = file_name_text(script);
    std::string candidate = label;
    // A clashing "a.srt" becomes "file-1-a.srt", then "file-2-a.srt"; the prefix goes on the
    // label, so prefixes do not pile up.
    for (int i = 1; i <= kMaxCandidates && (!is_plain_file_name(candidate) || taken(names, candidate));
         ++i) {
      candidate = "file-" + std::to_string(i) + "-" + label;
    }
    if (!is_plain_file_name(candidate)) continue;
    std::filesystem::copy_file(script, folder / candidate,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) continue;
    // Reserved after the copy succeeded, so a failed copy leaves the name free for a later script.
    names.push_back(lower_case(candidate));
    copied.push_back(Track{candidate, label, std::nullopt, std::nullopt, true});
  }
  return copied;
}

Result<std::vector<Track>> write_subtitle_index(const std::filesystem::path& folder,
                                                const std::vector<SubtitleJob>& jobs,
                                                const std::vector<Track>& copied) {
  std::vector<Track> tracks;
  for (const SubtitleJob& job : jobs) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(job.output, ec);
    if (!ec && size > 0) {
      tracks.push_back(job.track);
    } else {
      // A missing output lands here as well; removing it does nothing, and a failed removal does
      // not stop the index.
      std::filesystem::remove(job.output, ec);
    }
  }
  tracks.insert(tracks.end(), copied.begin(), copied.end());
  auto text = subtitle_index_text(tracks);
  if (!text) return Unexpected(std::move(text.error()));
  if (auto written = write_file_atomic(folder / "index.json", *text); !written) {
    return Unexpected(std::move(written.error()));
  }
  return tracks;
}

}  // namespace dubdesk
