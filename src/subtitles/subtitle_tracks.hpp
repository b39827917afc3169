#pragma once
// The subtitle outputs of an extraction run: which of the film's text subtitle streams
// become files, the tool's output arguments for them, the script files beside the film
// copied in with them, and the index of what the run left behind.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "ffmpeg/probe.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "subtitles/subtitle_index.hpp"

namespace dubdesk {

// Streams taken by position; a chosen stream beyond them is taken in addition.
inline constexpr std::size_t kMaxSubtitleJobs = 32;

struct SubtitleJob {
  std::string map;                // "0:s:<number>"
  std::filesystem::path output;   // the target folder joined with track.name
  Track track;
  std::string extension;          // "srt" or "ass", also the encoder
  std::size_t number = 0;         // among all subtitle streams of the film
  bool operator==(const SubtitleJob&) const = default;
};

// The jobs of the probe's listed streams into the folder: the first 32, plus the stream
// numbered `chosen` when it lies beyond them. Files are "track-<n+1>[.<language>].<ext>".
std::vector<SubtitleJob> plan_subtitle_jobs(const std::vector<ProbeSubtitle>& streams,
                                            std::optional<std::size_t> chosen,
                                            const std::filesystem::path& folder);

// The shift that times the tracks from the first picture frame: -(video_start - start)
// in seconds with six decimals ("-0.000000" for equal starts).
std::string subtitle_offset_text(const Probe& probe);

// Per job: "-map" map "-c:s" extension "-output_ts_offset" offset output.
Args subtitle_output_args(const std::vector<SubtitleJob>& jobs, const std::string& offset);

// Copies the script files (plain files of at most 16 MiB; others are passed over) into the
// folder under names that do not clash, ignoring case, with the jobs' names or each other
// ("file-<i>-<name>" when they would). Gives their tracks in file order; never fails.
std::vector<Track> copy_sidecar_scripts(const std::vector<std::filesystem::path>& scripts,
                                        const std::filesystem::path& folder,
                                        const std::vector<std::string>& job_names);

// The jobs' file names, in job order.
std::vector<std::string> subtitle_job_names(const std::vector<SubtitleJob>& jobs);

// Lists the jobs whose output is a file longer than 0 bytes (others are deleted), then the
// copied tracks, and writes that index into the folder. Gives the list written; the
// errors of the index writer and of write_file_atomic.
Result<std::vector<Track>> write_subtitle_index(const std::filesystem::path& folder,
                                                const std::vector<SubtitleJob>& jobs,
                                                const std::vector<Track>& copied);

}  // namespace dubdesk
