#pragma once
// The proxy picture "picture.mp4" (with the bed as stereo AAC), "reference.m4a" and the
// subtitle track files, made in one run of the tool, and the picture pipelines that run
// may use: hardware ones are tried on 24 frames first, the processor one is the fallback.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/job/job.hpp"
#include "ffmpeg/probe.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "picture/frame_scan.hpp"
#include "subtitles/subtitle_tracks.hpp"
#include "timecode/rate.hpp"

namespace dubdesk {

struct Pipeline {
  std::string name;    // "cuda", "d3d11va" or "cpu"
  std::string filter;  // the picture filter chain
  Args hwaccel;        // before the input; empty for "cpu"
  Args encoder;
  bool operator==(const Pipeline&) const = default;
};

struct ProxySize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ProxySize&) const = default;
};

// At most 1280 on the longer side, never enlarged, both sides even and at least 2.
ProxySize proxy_size(std::uint32_t width, std::uint32_t height);

// "cuda", then "d3d11va" when the machine has at most 15 logical processors (0 counts as
// few), then "cpu", all scaling to `size`.
std::vector<Pipeline> picture_pipelines(ProxySize size, unsigned processors);

// The machine's count of logical processors (0 when unknown).
unsigned logical_processors();

// num "/" den, such as "30000/1001".
std::string rate_text(Rate rate);

// The picture output at the constant rate through the pipeline, labelled BT.709.
Args picture_output_args(const Pipeline& pipeline, std::string_view rate);

// The first hardware pipeline whose 24-frame test run succeeds, else the last ("cpu"),
// which is never tested. "cancelled" when the ticket goes stale during a test.
Result<Pipeline> choose_pipeline(const std::filesystem::path& tool, const std::string& film,
                                 const std::vector<Pipeline>& pipelines, std::string_view rate,
                                 const JobTicket& ticket);

// With a bed: the bed stream aligned to the picture, made 48 kHz stereo and metered.
std::optional<std::string> bed_audio_filter(std::optional<std::size_t> bed, const Probe& probe);

// The audio streams and the embedded subtitle stream the user chose (stream numbers).
struct ProxyStreams {
  std::optional<std::size_t> bed;
  std::optional<std::size_t> reference;
  std::optional<std::size_t> subtitle;  // among all subtitle streams ("0:s:<n>")
};

struct ProxyOutcome {
  FfmpegStats stats;
  std::vector<SubtitleJob> jobs;  // the subtitle outputs the successful run wrote
};

// The whole argument list of the run into the folder.
Args proxy_run_args(const std::string& film, const std::filesystem::path& folder,
                    const Pipeline& pipeline, std::string_view rate, const ProxyStreams& streams,
                    const Probe& probe, const std::vector<SubtitleJob>& jobs);

// Makes the outputs in the folder under the job, which reports the stage "conform" for a
// vfr film, else "picture".
// A run that fails with subtitle outputs that can be given up is run once more with only
// the chosen stream's. "cancelled"; "io" when "subtitles" cannot be made; the run's errors.
Result<ProxyOutcome> proxy_run(const std::filesystem::path& tool, const std::filesystem::path& film,
                               const std::filesystem::path& folder, const Pipeline& pipeline,
                               std::string_view rate, const ProxyStreams& streams,
                               const Probe& probe, bool vfr, Job& job);

}  // namespace dubdesk
