/*
 * Builds the report texts as whole strings and leaves writing them to the caller, so a report
 * either exists in full or not at all. The two CSV tables share one row writer and the same start
 * and line ends. The two subtitle formats share the choice and order of lines, the flattened
 * speaker names and the time formatting, and differ in numbering, decimal separator and escaping.
 * No state is kept between calls.
 */
#include "export/delivery/delivery_reports.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "script/report_csv.hpp"

namespace dubdesk {

namespace {

constexpr std::string_view kCsvLineEnd = "\r\n";
constexpr std::string_view kCsvBom = "\xEF\xBB\xBF";

// A float as a signed 64-bit count: not-a-number gives 0, values out of range saturate.
std::int64_t saturated_count(double value) {
  if (std::isnan(value)) return 0;
  // The limit is 2^63, which a double holds exactly, while the largest signed 64-bit integer is
  // one less and has no exact double. The test therefore includes equality here but not at the
  // lower limit, where -2^63 itself fits. Without these tests the cast below would be undefined
  // for such values.
  if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (value < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

void add_csv_row(std::string& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    out += csv_cell(cells[i]);
  }
  out += kCsvLineEnd;
}

// The shortest decimal that reads back as the same double, without an exponent.
std::string fps_text(double fps) {
  // Large enough for any finite double in fixed notation: the largest has 309 digits before the
  // point, and the tiniest take well under 400 characters. That is why the error code of to_chars
  // is not looked at.
  char buffer[400];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, fps, std::chars_format::fixed).ptr;
  return std::string(buffer, end);
}

// One decimal of the exact binary value; an exact tie goes to the even digit.
std::string lufs_text(const std::optional<double>& lufs) {
  if (!lufs) return "";
  char buffer[400];
  // For example -23.25 is an exact tie and gives "-23.2", while -23.75 gives "-23.8".
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, *lufs, std::chars_format::fixed, 1).ptr;
  return std::string(buffer, end);
}

std::string joined_flags(const std::vector<std::string>& texts, char separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

// A role name on one line: a line break in the speaker prefix or the voice tag would end
// the subtitle early (a blank line ends a VTT cue), so every control character becomes a
// space.
std::string flattened_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Compared as unsigned, because where char is signed every UTF-8 lead or continuation byte
    // would be negative, fall below 0x20 and be turned into a space.
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7f) {
      out += ' ';
    } else if (byte == 0xc2 && i + 1 < name.size() &&
               static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9f) {
      out += ' ';  // U+0080 .. U+009F
      // Skips the second byte, so the two-byte character becomes a single space. A byte from 0x80
      // to 0x9f after any other lead byte belongs to an ordinary character and is kept.
      ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

std::string speaker_name(const PlanFile& file) {
  // An empty result covers both a missing role and a role without a name; the subtitle writers
  // then leave out the whole prefix or voice tag.
  return file.role && !file.role->name.empty() ? flattened_name(file.role->name) : "";
}

// The files that become subtitles, stably ordered by their voice range.
std::vector<const PlanFile*> subtitle_files(const std::vector<PlanFile>& files) {
  // Holds pointers into the caller's vector, so that vector must stay alive and unchanged while
  // the result is used.
  std::vector<const PlanFile*> chosen;
  for (const PlanFile& file : files) {
    if (file.voice.second > file.voice.first && !file.text.empty()) chosen.push_back(&file);
  }
  std::stable_sort(chosen.begin(), chosen.end(), [](const PlanFile* a, const PlanFile* b) {
    return a->voice < b->voice;
  });
  return chosen;
}

std::string time_range(const PlanFile& file, double fps, char separator) {
  // Voice positions are frames, so frame 100 at 25 fps is 4 seconds and is printed as
  // "00:00:04,000" in the SRT form.
  return subtitle_time(static_cast<double>(file.voice.first) / fps, separator) + " --> " +
         subtitle_time(static_cast<double>(file.voice.second) / fps, separator);
}

}  // namespace

std::string subtitle_time(double seconds, char separator) {
  // The argument order of max matters: with not-a-number first, the comparison is false and it is
  // passed on, and saturated_count then makes it 0. As an example, 3661.5 seconds become 3661500
  // ms and print as 01:01:01 and 500.
  const std::int64_t ms = saturated_count(std::round(std::max(seconds, 0.0) * 1000.0));
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld%c%03lld",
                                   static_cast<long long>(ms / 3600000),
                                   static_cast<long long>(ms / 60000 % 60),
                                   static_cast<long long>(ms / 1000 % 60), separator,
                                   static_cast<long long>(ms % 1000));
  return std::string(buffer, static_cast<std::size_t>(length));
}

// One pass over the input, so the "&" of an inserted entity is not escaped again. Going byte by
// byte is enough because none of the three characters occurs inside a multi-byte UTF-8 character.
std::string escape_vtt_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string cue_sheet_csv(const std::vector<PlanFile>& files, const Timecode& timecode, double fps) {
  std::string out(kCsvBom);
  // The cells of each row below are listed by position, so a column added or moved here must be
  // added or moved there too.
  out += "cue_id,role_id,role_name,actor_name,text,tc_in,tc_out,fps,chosen_take,file,start_sample,"
         "sample_rate,voice_tc_in,voice_tc_out,lufs,qc_flags";
  out += kCsvLineEnd;
  const std::string fps_cell = fps_text(fps);
  for (const PlanFile& file : files) {
    // Stands in for a missing role, which leaves the three role cells empty instead of shifting
    // the columns. It has to live as long as the reference bound to it below.
    const ScriptRole none;
    const ScriptRole& role = file.role ? *file.role : none;
    add_csv_row(out, {file.line, role.id, role.name, role.actor, file.text,
                  format_timecode(timecode, file.window.first),
                  format_timecode(timecode, file.window.second), fps_cell, file.take, file.path,
                  std::to_string(file.start), "48000", format_timecode(timecode, file.voice.first),
                  format_timecode(timecode, file.voice.second), lufs_text(file.lufs),
                  joined_flags(file.qc, '|')});
  }
  return out;
}

std::string raw_takes_csv(const std::vector<RawTake>& takes, const Timecode& timecode) {
  std::string out(kCsvBom);
  out += "cue_id,role_id,take,kind,chosen,rating,note,file,start_sample,sample_rate,tc_start,qc_flags";
  out += kCsvLineEnd;
  const double frames_per_second =
      static_cast<double>(timecode.rate.num) / static_cast<double>(timecode.rate.den);
  for (const RawTake& take : takes) {
    // A take without a start keeps these values: two empty cells and the flag "unplaced". A start
    // of 0 counts as placed.
    std::string start, tc_start, flags = "unplaced";
    if (take.start) {
      start = std::to_string(*take.start);
      // The small addition keeps a product that lands just under a whole frame from being floored
      // to the one before. At 24000/1001 fps a frame is 2002 samples, so sample 2002 must give
      // frame 1. Sample -1 still floors to frame -1.
      const double frame =
          std::floor(static_cast<double>(*take.start) / 48000.0 * frames_per_second + 0.000001);
      tc_start = format_timecode(timecode, saturated_count(frame));
      flags = *take.start < 0 ? "before_film" : "";
    }
    add_csv_row(out, {take.line, take.role ? take.role->id : "", take.file, take.comp ? "comp" : "take",
                  take.chosen ? "yes" : "no", take.rating ? std::to_string(*take.rating) : "",
                  take.note, take.path, start, "48000", tc_start, flags});
  }
  return out;
}

std::string voice_srt(const std::vector<PlanFile>& files, double fps) {
  std::string out;
  std::size_t number = 0;
  for (const PlanFile* file : subtitle_files(files)) {
    const std::string name = speaker_name(*file);
    // The number grows only for files that passed the selection, so skipped files leave no gap and
    // the first subtitle is 1.
    out += std::to_string(++number) + "\n" + time_range(*file, fps, ',') + "\n" +
           (name.empty() ? "" : name + ": ") + file->text + "\n\n";
  }
  return out;
}

std::string voice_vtt(const std::vector<PlanFile>& files, double fps) {
  std::string out = "WEBVTT\n\n";
  for (const PlanFile* file : subtitle_files(files)) {
    const std::string name = speaker_name(*file);
    // The name is flattened first and escaped after that, so a ">" in it cannot close the voice
    // tag early.
    out += time_range(*file, fps, '.') + "\n" +
           (name.empty() ? "" : "<v " + escape_vtt_text(name) + ">") +
           escape_vtt_text(file->text) + "\n\n";
  }
  return out;
}

}  // namespace dubdesk
