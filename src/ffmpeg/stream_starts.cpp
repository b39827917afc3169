/*
 * Asks the prober for every stream's start time and merges the answers into a probe. The arguments
 * fix the listing's form and the parser depends on it, so the two must change together; the merge
 * then pairs audio streams by position alone.
 */
#include "ffmpeg/stream_starts.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "ffmpeg/number_text.hpp"
#include "ffmpeg/text_lines.hpp"

namespace dubdesk {
namespace {

// The value of "key=" among a line's "|"-separated fields.
std::optional<std::string_view> field(std::string_view line, std::string_view key) {
  // Testing "<=" lets an empty last field be looked at too; without a further "|", `end` is the
  // line's size and the next `at` passes it, which ends the loop.
  for (std::size_t at = 0; at <= line.size();) {
    const std::size_t end = std::min(line.find('|', at), line.size());
    const std::string_view part = line.substr(at, end - at);
    if (part.size() > key.size() && part.starts_with(key) && part[key.size()] == '=') {
      return part.substr(key.size() + 1);
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace

Args stream_start_args(std::string_view file) {
  return {"-loglevel", "error", "-show_entries",
          "stream=codec_type,start_time:stream_disposition=attached_pic", "-of", "compact",
          "-i", std::string(file)};
}

StreamStarts parse_stream_starts(std::string_view text) {
  StreamStarts starts;
  bool picture = false;
  for (const std::string_view line : text_lines(text)) {
    if (!line.starts_with("stream|")) continue;
    const auto type = field(line, "codec_type");
    const auto start_text = field(line, "start_time");
    std::optional<double> start = start_text ? read_float(*start_text) : std::nullopt;
    if (start && !std::isfinite(*start)) start.reset();
    if (type == "audio") {
      // A stream without a start still takes its place, so entry i remains the i-th audio stream.
      starts.audio.push_back(start);
    } else if (type == "video" && !picture && field(line, "disposition:attached_pic") != "1") {
      // Set even when the start is none, so that a later picture stream never stands in for the
      // first.
      picture = true;
      starts.video = start;
    }
  }
  return starts;
}

void add_stream_starts(Probe& probe, const StreamStarts& starts) {
  if (starts.video) probe.video_start = *starts.video;
  for (std::size_t i = 0; i < probe.audio.size() && i < starts.audio.size(); ++i) {
    if (!probe.audio[i].start) probe.audio[i].start = starts.audio[i];
  }
}

}  // namespace dubdesk
