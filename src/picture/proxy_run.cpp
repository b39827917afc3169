/*
 * Makes the working copy of an imported film: a smaller picture at a constant rate, optional audio
 * tracks and subtitle files, all from one ffmpeg run. picture_pipelines lists ways to decode and
 * encode in order of preference, and choose_pipeline tries them briefly. proxy_run then builds the
 * full command with the chosen one and runs it, repeating it with fewer subtitles if it fails. The
 * trial and the real run share picture_output_args, so a pipeline is tested with the very options
 * it will be used with.
 */
#include "picture/proxy_run.hpp"

#include <cmath>
#include <thread>

#include "core/diagnostics.hpp"
#include "ffmpeg/align_track.hpp"
#include "ffmpeg/filter_forms.hpp"
#include "ffmpeg/filter_graph.hpp"

namespace dubdesk {
namespace {

constexpr double kLongSide = 1280.0;
constexpr unsigned kManyProcessors = 16;

std::uint32_t even_side(double side) {
  const double half = std::round(side / 2.0);
  const double held = std::clamp(half, 1.0, 2147483647.0);
  return 2 * static_cast<std::uint32_t>(held);
}

// Equal maximum and minimum keyframe distances with scene cut detection off put a keyframe at
// every twelfth frame, whatever the content.
Args x264_encoder() {
  return {"-c:v", "libx264", "-preset", "veryfast", "-crf", "19", "-g", "12", "-keyint_min", "12",
          "-sc_threshold", "0"};
}

// The first picture is moved to time zero before scaling, and the fixed pixel format comes last so
// that the encoder receives it.
std::string cpu_filter(ProxySize size) {
  return FilterChain(Filter("setpts").arg("PTS-STARTPTS"))
      .then(Filter("scale")
                .arg(std::to_string(size.width))
                .arg(std::to_string(size.height))
                .set("flags", "area"))
      .then(Filter("format").arg("yuv420p"))
      .text();
}

}  // namespace

ProxySize proxy_size(std::uint32_t width, std::uint32_t height) {
  // The floor of 1.0 avoids dividing by zero for a picture without a size, and the cap on the
  // scale keeps small films from being enlarged. For 1920x800 the scale is 2/3, giving 1280x534.
  const double longer = std::max({double(width), double(height), 1.0});
  const double scale = std::min(kLongSide / longer, 1.0);
  return {even_side(width * scale), even_side(height * scale)};
}

std::vector<Pipeline> picture_pipelines(ProxySize size, unsigned processors) {
  std::vector<Pipeline> pipelines;
  // Decoded frames stay in GPU memory, so this chain needs scale_cuda and the NVENC encoder; the
  // software filters of cpu_filter could not take such frames directly.
  pipelines.push_back(Pipeline{
      "cuda",
      FilterChain(Filter("setpts").arg("PTS-STARTPTS"))
          .then(Filter("scale_cuda")
                    .arg(std::to_string(size.width))
                    .arg(std::to_string(size.height))
                    .set("interp_algo", "lanczos")
                    .set("format", "nv12"))
          .text(),
      {"-hwaccel", "cuda", "-hwaccel_output_format", "cuda"},
      {"-c:v", "h264_nvenc", "-preset", "p4", "-tune", "hq", "-rc", "constqp", "-qp", "21", "-g",
       "12", "-bf", "0", "-no-scenecut", "1"}});
  // This decoder is offered only below sixteen processors. The cpu entry must stay last, because
  // choose_pipeline returns the last one untested.
  if (processors < kManyProcessors) {
    pipelines.push_back(Pipeline{"d3d11va", cpu_filter(size), {"-hwaccel", "d3d11va"}, x264_encoder()});
  }
  pipelines.push_back(Pipeline{"cpu", cpu_filter(size), {}, x264_encoder()});
  return pipelines;
}

// The standard library may answer 0 when the number is unknown, which picture_pipelines treats as
// fewer than sixteen.
unsigned logical_processors() { return std::thread::hardware_concurrency(); }

std::string rate_text(Rate rate) {
  return std::to_string(rate.num) + "/" + std::to_string(rate.den);
}

// The bitstream filter writes the colour fields into the encoded H.264 without encoding again, so
// it fits only pipelines whose encoder produces H.264.
Args picture_output_args(const Pipeline& pipeline, std::string_view rate) {
  Args args = {"-map", "0:v:0", "-fps_mode", "cfr", "-r", std::string(rate), "-vf", pipeline.filter};
  args.insert(args.end(), pipeline.encoder.begin(), pipeline.encoder.end());
  args.insert(args.end(),
              {"-bsf:v",
               "h264_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1"});
  return args;
}

Result<Pipeline> choose_pipeline(const std::filesystem::path& tool, const std::string& film,
                                 const std::vector<Pipeline>& pipelines, std::string_view rate,
                                 const JobTicket& ticket) {
  // Each entry but the last encodes 24 frames to a null output, and the first that succeeds wins.
  // The list must not be empty, since its last entry is the fallback. Hardware options go before
  // the input because ffmpeg applies them to the input that follows.
  for (std::size_t i = 0; i + 1 < pipelines.size(); ++i) {
    const Pipeline& pipeline = pipelines[i];
    Args args = {"-loglevel", "error"};
    args.insert(args.end(), pipeline.hwaccel.begin(), pipeline.hwaccel.end());
    args.insert(args.end(), {"-i", film, "-frames:v", "24"});
    const Args output = picture_output_args(pipeline, rate);
    args.insert(args.end(), output.begin(), output.end());
    args.insert(args.end(), {"-f", "null", "-"});
    auto tested = FfmpegRun(tool, args).under(ticket).run();
    if (tested) return pipeline;
    // A failed trial just leads to the next pipeline, but a cancelled one must not be mistaken for
    // missing hardware.
    if (tested.error().code == ErrorCode::Cancelled) return Unexpected(std::move(tested.error()));
  }
  return pipelines.back();
}

// The order matters: the track is aligned first, then converted to 48 kHz stereo, so the meter at
// the end works on the sound as it will be encoded.
std::optional<std::string> bed_audio_filter(std::optional<std::size_t> bed, const Probe& probe) {
  if (!bed) return std::nullopt;
  return FilterChain(align_track_filter(probe, *bed))
      .then(Filter("aformat").set("sample_rates", "48000").set("channel_layouts", "stereo"))
      .then(loudness_meter_filter())
      .text();
}

// ffmpeg applies output options to the next file named, so each group of options must end with its
// own path before another begins. The leading -y lets a repeated run overwrite the files of a
// failed one.
Args proxy_run_args(const std::string& film, const std::filesystem::path& folder,
                    const Pipeline& pipeline, std::string_view rate, const ProxyStreams& streams,
                    const Probe& probe, const std::vector<SubtitleJob>& jobs) {
  Args args = {"-y"};
  args.insert(args.end(), pipeline.hwaccel.begin(), pipeline.hwaccel.end());
  args.insert(args.end(), {"-i", film});
  const Args picture = picture_output_args(pipeline, rate);
  args.insert(args.end(), picture.begin(), picture.end());
  // A filter comes back only when a bed is set, which makes the dereference of streams.bed valid
  // here.
  if (const auto bed = bed_audio_filter(streams.bed, probe)) {
    args.insert(args.end(), {"-map", "0:a:" + std::to_string(*streams.bed), "-af", *bed, "-c:a",
                             "aac", "-b:a", "256k", "-ar", "48000", "-ac", "2"});
  }
  args.insert(args.end(), {"-movflags", "+faststart", (folder / "picture.mp4").string()});
  if (streams.reference) {
    args.insert(args.end(), {"-map", "0:a:" + std::to_string(*streams.reference), "-vn", "-af",
                             align_track_filter(probe, *streams.reference).text(), "-c:a", "aac", "-b:a",
                             "192k", (folder / "reference.m4a").string()});
  }
  const Args subtitles = subtitle_output_args(jobs, subtitle_offset_text(probe));
  args.insert(args.end(), subtitles.begin(), subtitles.end());
  return args;
}

Result<ProxyOutcome> proxy_run(const std::filesystem::path& tool, const std::filesystem::path& film,
                               const std::filesystem::path& folder, const Pipeline& pipeline,
                               std::string_view rate, const ProxyStreams& streams,
                               const Probe& probe, bool vfr, Job& job) {
  // The folder must exist before the run, as ffmpeg does not create folders for its outputs.
  const auto subtitles = folder / "subtitles";
  std::error_code ec;
  std::filesystem::create_directories(subtitles, ec);
  if (ec) return Unexpected(error_io(ec));
  std::vector<SubtitleJob> jobs = plan_subtitle_jobs(probe.subtitles, streams.subtitle, subtitles);
  const ProgressShare share{vfr ? "conform" : "picture", probe.duration};
  const ProgressSink progress = job.reporter();
  // Only the subtitle jobs vary between attempts; everything else is captured, so the second run
  // repeats the first apart from them.
  const auto run = [&](const std::vector<SubtitleJob>& outputs) {
    return FfmpegRun(tool, proxy_run_args(film.string(), folder, pipeline, rate, streams, probe,
                                          outputs))
        .under(job.ticket())
        .run_progress(share, progress);
  };
  auto stats = run(jobs);
  if (stats) return ProxyOutcome{*stats, std::move(jobs)};
  // True also for an empty list, and false for any job when no subtitle was chosen. With jobs 0
  // and 2 and 2 chosen it is false, so a second run can leave out 0; when it is true there is
  // nothing to drop and the error is returned.
  const bool only_chosen = std::all_of(jobs.begin(), jobs.end(), [&](const SubtitleJob& job) {
    return streams.subtitle == job.number;
  });
  if (stats.error().code == ErrorCode::Cancelled || only_chosen) {
    return Unexpected(std::move(stats.error()));
  }
  diagnostics("dubdesk::picture")
      ->warn("keeping the subtitles failed, importing without them: {}", error_text(stats.error()));
  // Partial subtitle files from the failed run are cleared so that they cannot be taken for
  // results of the second.
  std::filesystem::remove_all(subtitles, ec);
  std::filesystem::create_directories(subtitles, ec);
  if (ec) return Unexpected(error_io(ec));
  // Only the chosen subtitle stays, or none if none was chosen. The outcome carries this shortened
  // list, so it names just the outputs of the run that succeeded.
  std::erase_if(jobs, [&](const SubtitleJob& job) { return streams.subtitle != job.number; });
  stats = run(jobs);
  if (!stats) return Unexpected(std::move(stats.error()));
  return ProxyOutcome{*stats, std::move(jobs)};
}

}  // namespace dubdesk
