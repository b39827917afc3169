/*
 * Cuts subtitle text into blocks at blank lines, makes a cue from each timing line in a block and
 * lays the cues out as rows. A cue's role comes from its voice tag or else from a speaker name at
 * the head of its text. The second way needs two passes, since the names are confirmed over all
 * unvoiced cues before any text is split. Cues that are drawings are dropped and counted in
 * cleaned.
 */
#include "script/subtitle_readers.hpp"

#include <set>

#include "core/utf8_text.hpp"
#include "script/script_text.hpp"
#include "script/subtitle_markup.hpp"

namespace dubdesk {
namespace {

struct SubtitleCue {
  std::string start;
  std::string end;
  std::string voice;
  std::string text;
};

// The times themselves are not checked: any line with an arrow counts, even one meant as dialogue.
bool is_timing_line(std::string_view line) { return line.find("-->") != std::string_view::npos; }

// An SRT counter standing before the next timing line of a block without blank lines. Any
// other line there is text: WebVTT takes an identifier only from a block's first line.
bool is_counter(std::string_view line, SubtitleSyntax syntax) {
  if (syntax != SubtitleSyntax::Srt) return false;
  const std::string_view trimmed = trim_white_space(line);
  return !trimmed.empty() && trimmed.size() <= 32 &&
         trimmed.find_first_not_of("0123456789") == std::string_view::npos;
}

// The first white-space separated word of the text.
std::string first_word(std::string_view text) {
  const std::string words = collapse_spaces(text);
  return words.substr(0, words.find(' '));
}

// A leading "<v name>" or "<v.class name>" sets the voice (the first non-empty name wins)
// and is cut away with whatever stood before it.
std::string_view take_voice_tag(std::string_view line, std::string& voice) {
  const std::size_t open = line.find("<v");
  if (open == std::string_view::npos || open + 2 >= line.size()) return line;
  // The next character tells a voice tag from another tag whose name merely starts with "v".
  if (line[open + 2] != ' ' && line[open + 2] != '.') return line;
  const std::size_t close = line.find('>', open + 2);
  if (close == std::string_view::npos) return line;
  const std::string_view tag = line.substr(open, close - open);
  // The name follows the first space: "<v.loud Anna>" gives "Anna", while "<v.loud>" is cut away
  // without naming anyone.
  if (const std::size_t space = tag.find(' '); space != std::string_view::npos) {
    const std::string_view name = trim_white_space(tag.substr(space + 1));
    if (voice.empty() && !name.empty()) voice = std::string(name);
  }
  return line.substr(close + 1);
}

// One cue from its timing line and text lines; none when it is a drawing.
std::optional<SubtitleCue> read_cue(std::string_view timing,
                                    const std::vector<std::string_view>& text_lines,
                                    CleanedCounts& cleaned) {
  // Has to look at the raw lines, because strip_markup would remove a "{\p1}" span together with
  // the evidence.
  for (std::string_view line : text_lines) {
    if (has_drawing_tag(line)) {
      ++cleaned.drawings;
      return std::nullopt;
    }
  }
  SubtitleCue cue;
  const std::size_t arrow = timing.find("-->");
  cue.start = std::string(trim_white_space(timing.substr(0, arrow)));
  // WebVTT may put cue settings after the end time: "00:01.000 --> 00:02.500 align:start" gives
  // the end "00:02.500".
  cue.end = first_word(timing.substr(arrow + 3));
  std::string joined;
  for (std::string_view line : text_lines) {
    // The voice tag must be taken first, since strip_markup would remove it like any other tag and
    // lose the name.
    const std::string stripped = strip_markup(take_voice_tag(line, cue.voice), cleaned.tags);
    const std::string_view piece = trim_white_space(stripped);
    if (piece.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined.append(piece);
  }
  cue.text = collapse_spaces(joined);
  // Catches drawings that carry no switch, such as "m 0 0 l 100 0". An empty text is not one, so a
  // cue without text is still returned.
  if (is_drawing_commands(cue.text)) {
    ++cleaned.drawings;
    return std::nullopt;
  }
  return cue;
}

// Lines before the first timing line, such as a counter, an identifier or a file header, are
// ignored, and a block without a timing line gives no cue.
void read_block(const std::vector<std::string_view>& block, SubtitleSyntax syntax,
                std::vector<SubtitleCue>& cues, CleanedCounts& cleaned) {
  std::vector<std::size_t> timings;
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (is_timing_line(block[i])) timings.push_back(i);
  }
  for (std::size_t k = 0; k < timings.size(); ++k) {
    std::size_t end = block.size();
    if (k + 1 < timings.size()) {
      end = timings[k + 1];
      // For the lines "1", timing, "Hi", "2", timing, the first cue's end moves from 4 to 3, so
      // "2" does not become its text. The comparison keeps the timing line itself out of the
      // counter test.
      if (end - 1 > timings[k] && is_counter(block[end - 1], syntax)) --end;
    }
    const std::vector<std::string_view> text_lines(block.begin() + timings[k] + 1,
                                                   block.begin() + end);
    if (auto cue = read_cue(block[timings[k]], text_lines, cleaned)) {
      cues.push_back(std::move(*cue));
    }
  }
}

}  // namespace

ScriptRows read_srt_vtt(std::string_view text, SubtitleSyntax syntax, CleanedCounts& cleaned) {
  std::vector<std::string_view> lines = split_at_lf(text);
  lines.emplace_back();  // closes the last block
  std::vector<SubtitleCue> cues;
  std::vector<std::string_view> block;
  for (std::string_view line : lines) {
    if (!is_blank(line)) {
      block.push_back(line);
      continue;
    }
    read_block(block, syntax, cues, cleaned);
    block.clear();
  }

  std::vector<std::string> unvoiced;
  for (const auto& cue : cues) {
    // Cues with a voice tag take no part in confirming names, as their text is never split.
    if (cue.voice.empty()) unvoiced.push_back(cue.text);
  }
  const std::set<std::string> speakers = confirmed_speakers(unvoiced);

  ScriptRows rows;
  rows.reserve(cues.size());
  for (auto& cue : cues) {
    std::string role = std::move(cue.voice);
    std::string line_text = std::move(cue.text);
    if (role.empty()) {
      // An unconfirmed name stays in the text, so a sentence that merely looks like a speaker
      // prefix is not cut.
      if (auto split = split_speaker(line_text); split && speakers.contains(split->name)) {
        role = std::move(split->name);
        line_text = std::move(split->rest);
      }
    }
    rows.push_back({std::move(cue.start), std::move(cue.end), std::move(role),
                    std::move(line_text)});
  }
  return keep_filled_columns({"Start", "End", "Role", "Text"}, rows);
}

}  // namespace dubdesk
