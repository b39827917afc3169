/*
 * Turns the text the tool prints about an input into a `Probe`. `probe_media` runs the tool, hands
 * its error output to `parse_probe_summary` and then lets the prober's list add the streams'
 * starts. The parser walks the text once and remembers which kind of stream it saw last, because a
 * title line belongs to the stream line above it. Stream lines are cut at their commas and small
 * readers pick out the parts they know.
 */
#include "ffmpeg/probe.hpp"

#include <algorithm>
#include <array>

#include "core/ascii_case.hpp"
#include "core/opened_path.hpp"
#include "core/utf8_text.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/number_text.hpp"
#include "ffmpeg/stream_starts.hpp"
#include "ffmpeg/text_lines.hpp"

namespace dubdesk {
namespace {

// The codec word must match one of these exactly; subtitle streams with another codec are counted
// but not listed.
constexpr std::array<std::string_view, 7> kTextSubtitleCodecs = {
    "mov_text", "subrip", "srt", "ass", "ssa", "webvtt", "text"};
// The place where a mark is found also ends the text that `stream_language` searches for the tag.
constexpr std::string_view kAudioMark = ": Audio: ";
constexpr std::string_view kSubtitleMark = ": Subtitle: ";
constexpr std::string_view kBlanks = " \t\n\v\f\r";

// The kind of stream a following title line belongs to. `None` stands for the file's header, video
// and unlisted subtitles, whose titles are passed over.
enum class Section { None, Audio, Subtitle };

AppError no_video() { return error_new(ErrorCode::MediaNoVideo); }

// Gives one part more than there are separators, empty ones included, so callers may take
// `front()` without asking: "a,,b" gives "a", "" and "b".
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::vector<std::string_view> trimmed_parts(std::string_view text) {
  std::vector<std::string_view> parts = split(text, ',');
  for (std::string_view& part : parts) part = trim_white_space(part);
  return parts;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  for (std::size_t at = text.find_first_not_of(kBlanks); at != std::string_view::npos;
       at = text.find_first_not_of(kBlanks, at)) {
    // The last word may have no blank after it: `npos` then becomes the text's size, from which
    // the next search finds nothing and ends the loop.
    const std::size_t end = std::min(text.find_first_of(kBlanks, at), text.size());
    found.push_back(text.substr(at, end - at));
    at = end;
  }
  return found;
}

// The "start <seconds>" part of a stream line.
std::optional<double> stream_start(std::string_view line) {
  for (const std::string_view part : trimmed_parts(line)) {
    if (!part.starts_with("start ")) continue;
    const auto first = words(part.substr(6));
    if (first.empty()) continue;
    if (const auto value = read_float(first.front())) return value;
  }
  return std::nullopt;
}

// "<w>x<h>" of two decimal numbers.
std::optional<std::pair<std::uint32_t, std::uint32_t>> picture_size(std::string_view word) {
  const std::size_t x = word.find('x');
  // Exactly one "x" is allowed: "1920x1080" gives 1920 and 1080, "1x2x3" gives nothing.
  if (x == std::string_view::npos || word.find('x', x + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const auto width = read_u32(word.substr(0, x));
  const auto height = read_u32(word.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return std::pair(*width, *height);
}

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0.0;
  double tbr = 0.0;
  std::optional<double> start;
};

// A video stream line; none when it has no size.
std::optional<Picture> read_picture(std::string_view line) {
  const std::vector<std::string_view> parts = trimmed_parts(line);
  const auto size = [&]() -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
    for (const std::string_view part : parts) {
      for (const std::string_view word : words(part)) {
        if (const auto found = picture_size(word)) return found;
      }
    }
    return std::nullopt;
  }();
  if (!size) return std::nullopt;

  std::optional<double> fps;
  for (const std::string_view part : parts) {
    if (!part.ends_with(" fps")) continue;
    // Four characters come off, the blank and the unit: "25 fps" leaves "25". A number that does
    // not read lets the search go on.
    if ((fps = read_float(trim_white_space(part.substr(0, part.size() - 4))))) break;
  }
  std::optional<double> tbr;
  for (const std::string_view part : parts) {
    if (!part.ends_with(" tbr")) continue;
    const std::string_view number = trim_white_space(part.substr(0, part.size() - 4));
    // A final "k" means thousands: "90k tbr" is read as 90 and becomes 90000.
    tbr = number.ends_with('k') ? read_float(number.substr(0, number.size() - 1))
                                : read_float(number);
    if (tbr && number.ends_with('k')) *tbr *= 1000.0;
    if (tbr) break;
  }
  Picture picture{.width = size->first, .height = size->second, .start = stream_start(line)};
  // Each rate stands in for the other: a line with only "25 tbr" gives 25 for both. With neither,
  // both are 0 and `parse_probe_summary` refuses the picture.
  picture.fps = fps.value_or(tbr.value_or(0.0));
  picture.tbr = tbr.value_or(picture.fps);
  return picture;
}

ProbeAudio read_audio(std::string_view line, std::size_t mark) {
  const std::vector<std::string_view> parts = trimmed_parts(line.substr(mark + kAudioMark.size()));
  ProbeAudio audio;
  if (const auto first = words(parts.front()); !first.empty()) audio.codec = first.front();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i].ends_with(" Hz")) continue;
    audio.rate = read_u32(parts[i].substr(0, parts[i].size() - 3));
    // The layout is known only by its place: in "aac, 48000 Hz, stereo, fltp" it is the part after
    // the rate. Without a " Hz" part, rate and layout both stay empty.
    if (i + 1 < parts.size()) audio.layout = parts[i + 1];
    break;
  }
  audio.language = stream_language(line, mark);
  audio.is_default = line.find("(default)") != std::string_view::npos;
  audio.start = stream_start(line);
  return audio;
}

void read_duration(std::string_view rest, Probe& probe) {
  const std::vector<std::string_view> parts = split(rest, ',');
  std::vector<double> numbers;
  for (const std::string_view piece : split(trim_white_space(parts.front()), ':')) {
    if (const auto value = read_float(piece)) numbers.push_back(*value);
  }
  // Hours, minutes and seconds must all read, else the duration stays as it was: "00:01:30.50"
  // gives 0 * 3600 + 1 * 60 + 30.5 = 90.5.
  if (numbers.size() == 3) probe.duration = numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
  probe.start = 0.0;
  for (const std::string_view part : parts) {
    const std::string_view trimmed = trim_white_space(part);
    if (!trimmed.starts_with("start:")) continue;
    if (const auto value = read_float(trim_white_space(trimmed.substr(6)))) {
      probe.start = *value;
      break;
    }
  }
}

}  // namespace

std::optional<std::string> stream_language(std::string_view line, std::size_t end) {
  const std::string_view head = line.substr(0, end);
  if (!head.ends_with(')')) return std::nullopt;
  const std::size_t open = head.rfind('(');
  if (open == std::string_view::npos) return std::nullopt;
  // Both parentheses come off: "Stream #0:1(ENG)" has 16 characters and its "(" at 11, so 16 - 11
  // - 2 = 3 letters remain and give "eng".
  const std::string tag = ascii_lower(head.substr(open + 1, head.size() - open - 2));
  const bool letters = std::all_of(tag.begin(), tag.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  // Empty parentheses pass `letters`, as `all_of` holds for no characters; the length test turns
  // them away.
  if (!letters || tag.size() < 2 || tag.size() > 3 || tag == "und") return std::nullopt;
  return tag;
}

Result<Probe> parse_probe_summary(std::string_view text) {
  Probe probe;
  Section section = Section::None;
  std::size_t subtitle_count = 0;
  std::optional<Picture> picture;

  for (const std::string_view raw : text_lines(text)) {
    const std::string_view line = trim_white_space(raw);

    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      const std::string_view key = trim_white_space(line.substr(0, colon));
      const std::string_view value = trim_white_space(line.substr(colon + 1));
      if (key == "title") {
        // `back()` has an element here, since a section is set only after its stream was added.
        if (section == Section::Audio) probe.audio.back().title = std::string(value);
        if (section == Section::Subtitle) probe.subtitles.back().title = std::string(value);
      } else if (key == "timecode" && !probe.timecode) {
        probe.timecode = std::string(value);
      }
    }

    if (line.starts_with("Duration:")) read_duration(line.substr(9), probe);

    if (!line.starts_with("Stream #")) continue;
    if (const std::size_t mark = line.find(kAudioMark); mark != std::string_view::npos) {
      probe.audio.push_back(read_audio(line, mark));
      section = Section::Audio;
    } else if (const std::size_t mark = line.find(kSubtitleMark); mark != std::string_view::npos) {
      const std::string_view after = line.substr(mark + kSubtitleMark.size());
      const std::string_view codec = after.substr(0, after.find_first_of(" ,"));
      if (std::find(kTextSubtitleCodecs.begin(), kTextSubtitleCodecs.end(), codec) !=
          kTextSubtitleCodecs.end()) {
        probe.subtitles.push_back(ProbeSubtitle{
            .index = subtitle_count,
            .codec = std::string(codec),
            .language = stream_language(line, mark),
            .title = std::nullopt,
        });
        section = Section::Subtitle;
      } else {
        section = Section::None;
      }
      // Counted for unlisted codecs too: when a picture-based stream comes before a subrip one,
      // the subrip stream gets index 1.
      ++subtitle_count;
    } else {
      section = Section::None;
      // Only the first video line that is not cover art is read; later ones are passed over, and a
      // first one without a size ends the whole parse.
      if (!picture && line.find(": Video:") != std::string_view::npos &&
          line.find("attached pic") == std::string_view::npos) {
        picture = read_picture(line);
        if (!picture) return Unexpected(no_video());
      }
    }
  }

  // A frame rate that is not above 0 (NaN included) is no usable picture.
  if (!picture || !(picture->fps > 0.0)) return Unexpected(no_video());
  probe.width = picture->width;
  probe.height = picture->height;
  probe.fps = picture->fps;
  probe.tbr = picture->tbr;
  // Filled in after the whole text is read, so the container's start is known wherever its line
  // stood.
  probe.video_start = picture->start.value_or(probe.start);
  return probe;
}

Result<Probe> probe_media(const std::filesystem::path& tool, const std::filesystem::path& file) {
  // The tool gets the file by its descriptor's name: a line feed in the file's own name
  // would stand as a line of the summary. What cannot be opened has no picture.
  const auto input = OpenedPath::open(file);
  // `input` has to stay alive through both runs below, because the path they get names its open
  // descriptor.
  if (!input) return Unexpected(no_video());
  // The tool fails for want of an output: its summary is read whatever its exit code.
  auto ended = FfmpegRun(tool, {"-i", input->path().string()}).to_null();
  if (!ended) return Unexpected(std::move(ended).error());
  auto probe = parse_probe_summary(ended->errors);
  if (!probe) return probe;
  // This tool's summary names no stream's own start; its prober lists them. Without a
  // prober that answers, the probe keeps what the summary said.
  auto listed = FfmpegRun(tool, stream_start_args(input->path().string()))
                    .prober()
                    .discard_errors()
                    .to_bytes();
  // Unlike the tool's, the prober's exit code counts: its output is used only when that is 0.
  if (listed && listed->code == 0) add_stream_starts(*probe, parse_stream_starts(listed->output));
  return probe;
}

}  // namespace dubdesk
