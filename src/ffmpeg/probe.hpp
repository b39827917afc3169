#pragma once
// What a media file holds, read from the summary the tool prints for an input given with
// "-i" and no output, and the streams' start times from its prober.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace dubdesk {

// One audio stream; its place in Probe::audio is its number among the file's audio
// streams, as "0:a:<n>" selects it.
struct ProbeAudio {
  std::string codec;                  // the first word after ": Audio: "
  std::optional<std::uint32_t> rate;  // Hz
  std::string layout;                 // the part after the " Hz" part ("stereo", "5.1(side)")
  std::optional<std::string> language;
  bool is_default = false;            // the stream's line holds "(default)"
  std::optional<double> start;        // the stream's own start, seconds
  std::optional<std::string> title;
  bool operator==(const ProbeAudio&) const = default;
};

// One text subtitle stream.
struct ProbeSubtitle {
  std::size_t index = 0;  // among all subtitle streams, picture-based ones included ("0:s:<n>")
  std::string codec;      // mov_text, subrip, srt, ass, ssa, webvtt or text
  std::optional<std::string> language;
  std::optional<std::string> title;
  bool operator==(const ProbeSubtitle&) const = default;
};

struct Probe {
  double duration = 0.0;     // seconds; 0 when the summary has no readable duration
  double start = 0.0;        // seconds, the container's start
  double video_start = 0.0;  // the picture stream's start, else `start`
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0.0;  // the picture's fps, else its tbr
  double tbr = 0.0;  // the picture's tbr, else `fps`
  std::vector<ProbeAudio> audio;
  std::vector<ProbeSubtitle> subtitles;
  std::optional<std::string> timecode;  // the first "timecode" metadata value
  bool operator==(const Probe&) const = default;
};

// The language tag of a stream line from the text before `end` (where ": Audio: " or
// ": Subtitle: " starts): what stands in its final "(…)", lower-cased, when that is 2 or
// 3 letters and not "und".
std::optional<std::string> stream_language(std::string_view line, std::size_t end);

// Reads a summary text. "media.noVideo" when it has no picture stream (cover art is none),
// when the first picture stream line has no readable size, or when the picture's frame
// rate is missing or not above 0.
Result<Probe> parse_probe_summary(std::string_view text);

// Asks the tool to describe the local file (no other protocol; the file handed over by
// its OpenedPath name) and reads its summary; the tool's exit code is not looked at. The
// streams' starts the summary lacks come from the prober beside the tool when it answers.
// "media.noVideo" when the file cannot be opened, "ffmpeg.spawn" when the tool cannot
// start, "io" when waiting for it fails.
Result<Probe> probe_media(const std::filesystem::path& tool, const std::filesystem::path& file);

}  // namespace dubdesk
