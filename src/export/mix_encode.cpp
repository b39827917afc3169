/*
 * Builds the FFmpeg arguments for the delivered file and runs them with progress and cancellation.
 * A WAV or MP3 takes one run; an MP4 goes through mux_picture, first copying the picture and, if
 * that fails, encoding it. The request supplies the tool, ticket and settings to these runs.
 */
#include "export/mix_encode.hpp"

#include <fmt/format.h>

#include <system_error>

#include "export/master_export.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kEncodeStage = "mix";

const Args kCopyPicture = {"-c:v", "copy"};
const Args kEncodePicture = {"-c:v", "libx264", "-preset", "medium", "-crf", "17", "-pix_fmt", "yuv420p"};

Status run_encode(const EncodeRequest& request, Args args, const ProgressShare& share, const ProgressSink& sink) {
  FfmpegRun run(request.ffmpeg, std::move(args));
  if (request.ticket) run.under(*request.ticket);
  auto ran = run.run_progress(share, sink);
  if (!ran) return Unexpected(std::move(ran).error());
  return {};
}

}  // namespace

std::string offset_text(double seconds) { return fmt::format("{:.6f}", seconds); }

Status mux_picture(const std::string& picture, const std::string& offset, const std::string& input,
                   const std::string& output, const Args& video, const EncodeRequest& request,
                   const ProgressShare& share, const ProgressSink& sink) {
  // -itsoffset applies to the input after it, so it stands before the mix's -i: "0.040000" moves
  // the mix 40 ms later and leaves the picture alone.
  Args args = {"-y", "-i", picture, "-itsoffset", offset, "-i", input, "-map", "0:v:0", "-map", "1:a"};
  args.insert(args.end(), video.begin(), video.end());
  args.insert(args.end(), {"-c:a", "aac", "-b:a", "320k", "-ar", "48000", "-movflags", "+faststart",
                           "-shortest", output});
  return run_encode(request, std::move(args), share, sink);
}

Status encode_mix(const EncodeRequest& request, const fs::path& input, double from, double to) {
  // Paths go to the tool as their bytes: a lossy text could name another file.
  const std::string in = input.string();
  const std::string out = request.output.string();
  const ProgressShare share{std::string(kEncodeStage), request.duration};
  // Maps the tool's share onto the given range: for 0.4 … 0.9, a half-done run reports 0.65. The
  // stage name is dropped because request.progress takes a fraction alone.
  const ProgressSink sink = progress_share(
      [&request](std::string_view, double fraction) { request.progress(fraction); }, from, to);

  if (request.format == "mp4") {
    const std::string picture = request.picture.string();
    const std::string offset = offset_text(request.offset);
    auto copied = mux_picture(picture, offset, in, out, kCopyPicture, request, share, sink);
    // A cancel must end here, or the fallback would start a second, longer run.
    if (copied || copied.error().code == ErrorCode::Cancelled) return copied;
    // A picture the container cannot carry as it is gets encoded instead.
    std::error_code ignored;
    fs::remove(request.output, ignored);
    // Uses the same progress range again, so the reported fraction can step back to `from`.
    return mux_picture(picture, offset, in, out, kEncodePicture, request, share, sink);
  }
  Args args = {"-y", "-i", in, "-ac", std::string(request.channels)};
  if (request.format == "mp3") {
    args.insert(args.end(), {"-ar", std::string(request.rate), "-c:a", "libmp3lame", "-b:a", "192k", out});
    return run_encode(request, std::move(args), share, sink);
  }
  // A stored master is 24-bit already; the float master gets the dither export_master uses.
  if (in == request.float_master.string()) args.insert(args.end(), {"-af", dither_chain()});
  // "-rf64 auto" lets a file too large for a plain WAV's 32-bit sizes become RF64.
  args.insert(args.end(), {"-ar", "48000", "-c:a", "pcm_s24le", "-rf64", "auto", out});
  return run_encode(request, std::move(args), share, sink);
}

}  // namespace dubdesk
