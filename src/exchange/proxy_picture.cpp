/*
 * Makes the smaller picture that goes into a package, by running ffmpeg on the source.
 * make_proxy_picture probes the source first, since the target size and the duration for progress
 * both come from the probe, then builds the arguments and encodes.
 */
#include "exchange/proxy_picture.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "ffmpeg/probe.hpp"

namespace dubdesk {
namespace {

constexpr double kShortSide = 540.0;
constexpr double kProxyShare = 0.95;

// Halving, rounding and doubling gives an even side, which yuv420p needs for its halved colour
// planes. At scale 0.5 a side of 1998 becomes 499.5, then 500, then 1000. The result is at least
// 2.
std::uint32_t even_side(std::uint32_t side, double scale) {
  const double half = std::round(side * scale / 2.0);  // halves away from zero
  const double held = std::clamp(half, 0.0, 4294967295.0);
  return 2 * std::max<std::uint32_t>(1, static_cast<std::uint32_t>(held));
}

}  // namespace

PackagePictureSize package_picture_size(std::uint32_t width, std::uint32_t height) {
  // The floor of 1 avoids a division by zero. 1920x1080 gets scale 0.5 and becomes 960x540; a
  // shorter side of 540 or less is not enlarged.
  const std::uint32_t shorter = std::max<std::uint32_t>(1, std::min(width, height));
  const double scale = std::min(1.0, kShortSide / shorter);
  return {even_side(width, scale), even_side(height, scale)};
}

Args proxy_arguments(const std::filesystem::path& source, const std::filesystem::path& output,
                     PackagePictureSize size, bool bed) {
  Args args = {"-y", "-i", source.string(), "-map", "0:v:0"};
  if (bed) {
    // The question mark makes the audio stream optional, so a silent source still encodes.
    args.insert(args.end(), {"-map", "0:a:0?", "-c:a", "aac", "-b:a", "128k", "-ar", "48000"});
  } else {
    args.push_back("-an");
  }
  // A fixed key frame distance of 12 with scene cuts switched off puts key frames at regular
  // places, which helps seeking. The output path must stay last, as ffmpeg applies the options
  // before it to that file.
  args.insert(args.end(),
              {"-vf",
               "scale=" + std::to_string(size.width) + ":" + std::to_string(size.height) +
                   ":flags=area,format=yuv420p",
               "-fps_mode", "passthrough", "-c:v", "libx264", "-preset", "veryfast", "-crf", "26",
               "-g", "12", "-keyint_min", "12", "-sc_threshold", "0", "-movflags", "+faststart",
               output.string()});
  return args;
}

Status encode_proxy(const std::filesystem::path& tool, Args args, double duration,
                    const ProgressSink& report) {
  // The floor keeps the length positive when the probe reports 0.
  const ProgressShare share{"proxy", std::max(duration, 0.001)};
  auto ran = FfmpegRun(tool, std::move(args)).run_progress(share, progress_share(report, 0.0, kProxyShare));
  if (!ran) return Unexpected(std::move(ran).error());
  return {};
}

Status make_proxy_picture(const std::filesystem::path& tool, const std::filesystem::path& source,
                          const std::filesystem::path& output, bool bed, const ProgressSink& report) {
  auto probe = probe_media(tool, source);
  if (!probe) return Unexpected(std::move(probe).error());
  return encode_proxy(tool, proxy_arguments(source, output, package_picture_size(probe->width, probe->height), bed),
                      probe->duration, report);
}

}  // namespace dubdesk
