// The delivery's text reports compared byte for byte with hand-written files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "export/delivery/delivery_reports.hpp"

namespace dubdesk {
namespace {

// The tests build plan rows or raw takes in memory, render them with the report functions and
// compare the text with literals written by hand. One shared set of rows serves both the cue sheet
// and the subtitles, chosen to cover quoting, missing fields, times past a day and ranges to be
// left out. The CSV reports add the film's origin to their timecodes, while subtitle times count
// from the film's start. This origin is 90000 frames at 25 fps, exactly one hour.
const Timecode kHourAt25{{25, 1}, 90000, false};

ScriptRole role(std::string id, std::string name, std::string actor) {
  return {std::move(id), std::move(name), std::move(actor)};
}

// Plan order: the 100-hour line first, two lines of equal voice ranges later, a line
// without text and one whose voice range is reversed.
std::vector<PlanFile> plan_files() {
  std::vector<PlanFile> files(5);
  // Voice frame 9000000 at 25 fps is 360000 s, or 100 hours. The sheet adds the one-hour origin
  // and wraps at a day, so 101 h prints as 05:00:00:00, while the subtitles print 100:00:00.
  files[0] = {"L4", role("R3", "A&B\nC", "\tTab"), "-inf", "c4.wav", 0, "voices/A/L4.wav", "", "two\nlines",
              {0, 50}, {9000000, 9000025}, -22.75, "", {}};
  // The double nearest 23.45 lies just below the tie and gives -23.4, whereas L4's -22.75 is an
  // exact tie and goes to the even digit, -22.8.
  files[1] = {"L1", role("R1", "Anna", "Kate Doe"), "L1_t2.wav", "c1.wav", -480, "voices/Anna/L1.wav", "",
              "Hello \"you\"", {0, 50}, {10, 40}, -23.45, "", {"not_chosen", "before_film"}};
  files[2] = {"L2", std::nullopt, "=1+1", "c2.wav", 0, "voices/L2.wav", "", "", {25, 75}, {10, 40},
              std::nullopt, "", {}};
  // A lone minus gains an apostrophe in the sheet, as do cells starting with =, @ or a tab, while
  // L4's -inf is written as it stands.
  files[3] = {"-", role("R2", "", "Bob"), "@x", "c3.wav", 3, "voices/R2/x.wav", "", "Tom & <Jerry>",
              {0, 50}, {10, 40}, 0.25, "", {"stale"}};
  // The voice ends at frame 40, before its start at 50: the sheet prints both timecodes as given,
  // the subtitles leave the line out.
  files[4] = {"L5", std::nullopt, "t5.wav", "c5.wav", -4800, "voices/L5.wav", "", "reversed", {100, 150},
              {50, 40}, std::nullopt, "", {"overrun"}};
  return files;
}

TEST(DeliveryReports, CueSheetQuotesEveryCellAndEndsEveryLine) {
  const std::string expected =
      "\xEF\xBB\xBF"
      "cue_id,role_id,role_name,actor_name,text,tc_in,tc_out,fps,chosen_take,file,start_sample,"
      "sample_rate,voice_tc_in,voice_tc_out,lufs,qc_flags\r\n"
      "\"L4\",\"R3\",\"A&B\nC\",\"'\tTab\",\"two\nlines\",\"01:00:00:00\",\"01:00:02:00\",\"25\","
      "\"-inf\",\"voices/A/L4.wav\",\"0\",\"48000\",\"05:00:00:00\",\"05:00:01:00\",\"-22.8\",\"\"\r\n"
      "\"L1\",\"R1\",\"Anna\",\"Kate Doe\",\"Hello \"\"you\"\"\",\"01:00:00:00\",\"01:00:02:00\",\"25\","
      "\"L1_t2.wav\",\"voices/Anna/L1.wav\",\"-480\",\"48000\",\"01:00:00:10\",\"01:00:01:15\",\"-23.4\","
      "\"not_chosen|before_film\"\r\n"
      "\"L2\",\"\",\"\",\"\",\"\",\"01:00:01:00\",\"01:00:03:00\",\"25\",\"'=1+1\",\"voices/L2.wav\",\"0\","
      "\"48000\",\"01:00:00:10\",\"01:00:01:15\",\"\",\"\"\r\n"
      "\"'-\",\"R2\",\"\",\"Bob\",\"Tom & <Jerry>\",\"01:00:00:00\",\"01:00:02:00\",\"25\",\"'@x\","
      "\"voices/R2/x.wav\",\"3\",\"48000\",\"01:00:00:10\",\"01:00:01:15\",\"0.2\",\"stale\"\r\n"
      "\"L5\",\"\",\"\",\"\",\"reversed\",\"01:00:04:00\",\"01:00:06:00\",\"25\",\"t5.wav\",\"voices/L5.wav\","
      "\"-4800\",\"48000\",\"01:00:02:00\",\"01:00:01:15\",\"\",\"overrun\"\r\n";
  EXPECT_EQ(cue_sheet_csv(plan_files(), kHourAt25, 25.0), expected);
}

TEST(DeliveryReports, CueSheetNumbersKeepTheirShortestForms) {
  struct Case {
    double fps;
    double lufs;
    std::string fps_cell;
    std::string lufs_cell;
  };
  const std::vector<Case> cases = {
      {24000.0 / 1001.0, -23.05, "23.976023976023978", "-23.1"},  // -23.05 lies above the tie
      {25.0, 0.75, "25", "0.8"},                                   // exact ties go to the even digit
      {29.97, -14.25, "29.97", "-14.2"},
      {48.0, -70.0, "48", "-70.0"},
  };
  for (const auto& c : cases) {
    PlanFile file;
    file.line = "L";
    file.lufs = c.lufs;
    // The fps cell comes from the third argument, not from the timecode's own rate, which stays at
    // 25 here.
    const std::string sheet = cue_sheet_csv({file}, kHourAt25, c.fps);
    SCOPED_TRACE(sheet);
    EXPECT_NE(sheet.find(",\"" + c.fps_cell + "\",\"\",\"\",\"0\",\"48000\","), std::string::npos);
    EXPECT_NE(sheet.find(",\"" + c.lufs_cell + "\",\"\"\r\n"), std::string::npos);
  }
}

TEST(DeliveryReports, TakeListMarksUnplacedAndEarlyTakes) {
  std::vector<RawTake> takes(3);
  takes[0] = {"L1", role("R1", "Anna", "Kate"), "L1_t1.wav", "raw/Anna/alt/L1_t1.wav", false, false, 3,
              48000, "noisy, \"bad\""};
  takes[1] = {"L1", role("R1", "Anna", "Kate"), "L1_c1.wav", "raw/Anna/L1_c1.wav", true, true, std::nullopt,
              std::nullopt, "+3"};
  // -480 samples are a quarter of a frame before the film. The timecode goes down to the whole
  // frame before the origin, 00:59:59:24. A rating of 0 is printed, while a missing one leaves the
  // cell empty.
  takes[2] = {"L2", std::nullopt, "L2_t1.wav", "raw/L2_t1.wav", true, false, 0, -480, "@home"};
  const std::string expected =
      "\xEF\xBB\xBF"
      "cue_id,role_id,take,kind,chosen,rating,note,file,start_sample,sample_rate,tc_start,qc_flags\r\n"
      "\"L1\",\"R1\",\"L1_t1.wav\",\"take\",\"no\",\"3\",\"noisy, \"\"bad\"\"\",\"raw/Anna/alt/L1_t1.wav\","
      "\"48000\",\"48000\",\"01:00:01:00\",\"\"\r\n"
      "\"L1\",\"R1\",\"L1_c1.wav\",\"comp\",\"yes\",\"\",\"+3\",\"raw/Anna/L1_c1.wav\",\"\",\"48000\",\"\","
      "\"unplaced\"\r\n"
      "\"L2\",\"\",\"L2_t1.wav\",\"take\",\"yes\",\"0\",\"'@home\",\"raw/L2_t1.wav\",\"-480\",\"48000\","
      "\"00:59:59:24\",\"before_film\"\r\n";
  EXPECT_EQ(raw_takes_csv(takes, kHourAt25), expected);
  EXPECT_EQ(raw_takes_csv({}, kHourAt25),
            "\xEF\xBB\xBF"
            "cue_id,role_id,take,kind,chosen,rating,note,file,start_sample,sample_rate,tc_start,qc_flags\r\n");
}

// The role name's line break becomes a space in the prefix and the voice tag; a role
// without a name gives neither; the VTT escapes, the SRT does not.
TEST(DeliveryReports, SubtitlesInVoiceOrderWithFlatSpeakerNames) {
  // By voice start, L1 and the line named - tie at frame 10 and keep their plan order, and L4
  // moves last. The numbers count only the cues that are written.
  EXPECT_EQ(voice_srt(plan_files(), 25.0),
            "1\n00:00:00,400 --> 00:00:01,600\nAnna: Hello \"you\"\n\n"
            "2\n00:00:00,400 --> 00:00:01,600\nTom & <Jerry>\n\n"
            "3\n100:00:00,000 --> 100:00:01,000\nA&B C: two\nlines\n\n");
  EXPECT_EQ(voice_vtt(plan_files(), 25.0),
            "WEBVTT\n\n"
            "00:00:00.400 --> 00:00:01.600\n<v Anna>Hello \"you\"\n\n"
            "00:00:00.400 --> 00:00:01.600\nTom &amp; &lt;Jerry&gt;\n\n"
            "100:00:00.000 --> 100:00:01.000\n<v A&amp;B C>two\nlines\n\n");
  auto files = plan_files();
  for (auto& file : files) file.text.clear();
  EXPECT_EQ(voice_srt(files, 25.0), "");
  EXPECT_EQ(voice_vtt(files, 25.0), "WEBVTT\n\n");
}

TEST(DeliveryReports, ControlCharactersInRoleNamesBecomeSpaces) {
  PlanFile file;
  file.text = "hi";
  file.voice = {0, 25};
  // CR and LF become two spaces, as runs are not collapsed, and the two bytes of U+0085 become
  // one. The literals are split so that the hex escapes do not take in the letters d and e.
  file.role = role("R", "a\r\nb\tc\x7f" "d\xC2\x85" "e\xC3\xA9", "");
  EXPECT_EQ(voice_srt({file}, 25.0), "1\n00:00:00,000 --> 00:00:01,000\na  b c d e\xC3\xA9: hi\n\n");
  EXPECT_EQ(voice_vtt({file}, 25.0), "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\n<v a  b c d e\xC3\xA9>hi\n\n");
}

TEST(DeliveryReports, SubtitleTimesRoundHalfAwayAndNeverWrap) {
  struct Case {
    double seconds;
    char separator;
    std::string text;
  };
  // 59.9996 s is rounded to 60000 ms before it is split, so the carry reaches the minutes.
  // Negative and NaN times become zero, and 1e300 s is held at the largest signed 64-bit count of
  // milliseconds.
  const std::vector<Case> cases = {
      {3661.0005, ',', "01:01:01,001"},
      {360000.0, ',', "100:00:00,000"},
      {-2.5, '.', "00:00:00.000"},
      {0.0004, '.', "00:00:00.000"},
      {59.9996, ',', "00:01:00,000"},
      {std::nan(""), ',', "00:00:00,000"},
      {1e300, '.', "2562047788015:12:55.807"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(subtitle_time(c.seconds, c.separator), c.text);
  }
  EXPECT_EQ(escape_vtt_text("a<b>&c&amp;"), "a&lt;b&gt;&amp;c&amp;amp;");
}

}  // namespace
}  // namespace dubdesk
