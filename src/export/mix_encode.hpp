#pragma once
// The one tool run that turns a mastered mix into the file a mix export delivers: a 24-bit
// WAV, an MP3, or an MP4 with the mix under the film's picture, the export job's progress
// moving through a given range while the tool works.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/job/job.hpp"
#include "ffmpeg/ffmpeg_run.hpp"

namespace dubdesk {

struct EncodeRequest {
  std::string_view format;  // "wav", "mp3" or "mp4"
  std::filesystem::path output;
  std::string_view channels;  // "1" or "2"; an MP4 keeps the master's channels
  std::string_view rate;      // the profile's MP3 rate in Hz
  // The export's float work master: a WAV made from it is dithered to 24 bits on the way.
  std::filesystem::path float_master;
  std::filesystem::path picture;  // the film whose first picture stream an MP4 gets
  double offset = 0;    // seconds the mix is shifted against the picture
  double duration = 0;  // of the mix, at least 0.1 s
  std::function<void(double)> progress;  // fractions of the export job
  std::filesystem::path ffmpeg;
  std::optional<JobTicket> ticket = {};  // a cancel kills the tool: "cancelled"
};

// "-0.500000": fixed notation, six decimals.
std::string offset_text(double seconds);

// Encodes `input` into the request's output, reporting from + share × (to − from). An MP4
// first copies the picture stream; when that run fails its output goes and the picture is
// encoded with libx264 over the same range, whose failure is the answer. The tool's errors;
// a partly written output is the caller's to remove.
Status encode_mix(const EncodeRequest& request, const std::filesystem::path& input, double from,
                  double to);

// The picture's first picture stream with the video arguments, every audio stream replaced
// by the input shifted by the offset, as 320 kbit/s AAC at 48 kHz, index in front, ending
// with the shorter of the two.
Status mux_picture(const std::string& picture, const std::string& offset, const std::string& input,
                   const std::string& output, const Args& video, const EncodeRequest& request,
                   const ProgressShare& share, const ProgressSink& sink);

}  // namespace dubdesk
