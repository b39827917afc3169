#pragma once
// The four text reports beside a voice delivery's audio, each built whole in memory: the
// cue sheet and the raw take list (UTF-8 with a byte order mark, "," between quoted cells,
// CR LF after every line) and the lines as SRT and VTT subtitles timed to the voice.
#include <string>
#include <string_view>
#include <vector>

#include "export/delivery/delivery_records.hpp"
#include "timecode/timecode.hpp"

namespace dubdesk {

// hh:mm:ss<separator>mmm of max(seconds, 0), milliseconds rounded half away from zero,
// hours not wrapped (at least two digits). Not-a-number gives zero; a value beyond the
// signed 64-bit range of milliseconds saturates.
std::string subtitle_time(double seconds, char separator);

// "&", "<" and ">" as the entities a VTT cue text needs.
std::string escape_vtt_text(std::string_view text);

// "cue-sheet.csv": one row per plan file, in plan order.
std::string cue_sheet_csv(const std::vector<PlanFile>& files, const Timecode& timecode, double fps);
// "raw/takes.csv": one row per raw take, in plan order.
std::string raw_takes_csv(const std::vector<RawTake>& takes, const Timecode& timecode);
// "voice.srt" and "voice.vtt": the files with a voice range and a text, ordered by that
// range (equal ranges in plan order).
std::string voice_srt(const std::vector<PlanFile>& files, double fps);
std::string voice_vtt(const std::vector<PlanFile>& files, double fps);

}  // namespace dubdesk
