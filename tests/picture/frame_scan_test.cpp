// The frame scan: reading frame checksum listings, the figures from the frame times, the
// rate decision, and scans of real films and of stand-ins for the tool.
#include "picture/frame_scan.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "ffmpeg/ffmpeg_run.hpp"
#include "films.hpp"

namespace dubdesk {
namespace {

using test::ScratchFolder;

// A listing of frames at the given times, one line each.
std::string listing(const std::vector<long long>& times) {
  // The time goes into both the second and the third column. FrameTimeReader takes its value from
  // the third, as the malformed rows show, where "0, 7,  2 ,1" counts as time 2.
  std::string text;
  for (long long t : times) text += "0, " + std::to_string(t) + ", " + std::to_string(t) + ", 1, 10, 0x0\n";
  return text;
}

// Evenly spaced times in ticks of the time base: steps(0, 1001, 100) gives 0, 1001, 2002 and so on
// up to 99099.
std::vector<long long> steps(long long first, long long step, int count) {
  std::vector<long long> times;
  for (int i = 0; i < count; ++i) times.push_back(first + step * i);
  return times;
}

// Feeds the text line by line without the newlines, as a tool's output would arrive. Text after
// the last newline is not fed, so each case's text has to end with one.
Result<FrameScan> read_listing(const std::string& text) {
  FrameTimeReader reader;
  std::size_t start = 0;
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    reader.read_line(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  // Without a time base the ticks have no length, so this is decided before the times are
  // summarized. That is why the "no time base" case expects MediaFramesUnreadable although it
  // lists three frames.
  if (!reader.time_base()) return Unexpected(error_new(ErrorCode::MediaFramesUnreadable));
  return summarize_frame_times(reader.take_times(), *reader.time_base());
}

TEST(FrameScan, ReadsListingsIntoFigures) {
  struct Case {
    std::string name;
    std::string text;
    Result<FrameScan> expected;
  };
  // The steps are 40, 40, 40, 120 and 40 ticks. At 1/1000 s the typical 40 gives 1000 / 40 = 25
  // fps, and the single step of 120 is the one irregular step.
  const auto gap = std::vector<long long>{0, 40, 80, 120, 240, 280};
  // Leaves 0, 2, 3 up to 74: 74 times with one step of 2 and the rest of 1. The plain mean would
  // be 73 / 74 of 25 fps, about 24.66, so the expected 25.0 shows that the mean is not taken
  // blindly.
  std::vector<long long> missing_one = steps(0, 1, 75);
  missing_one.erase(missing_one.begin() + 1);
  std::vector<long long> rounded;
  // Gives 0, 42, 83, 125 and so on to 9968, the time of frame 239. The expected rate is therefore
  // 239 steps over 9968 ms, about 23.977.
  for (int i = 0; i < 240; ++i) rounded.push_back(std::llround(i * 1001.0 / 24.0));
  // Each row pairs a listing with its figures or its error. In the row with the bad time base, 500
  // and 900 are dropped but 0 and 1, read under the earlier good base, stay and join the later 2.
  // In the malformed row, 0 at the end of a line, "+1" and the padded 2 are accepted, which makes
  // three frames one tick apart.
  const std::vector<Case> cases = {
      {"steady 25", "#tb 0: 1/25\n" + listing(steps(0, 1, 250)), FrameScan{250, 25.0, 0}},
      {"29.97", "#tb 0: 1/30000\n" + listing(steps(0, 1001, 100)),
       FrameScan{100, 30000.0 / 1001.0, 0}},
      // typical step 40, tolerance 2: only the gap is off
      {"a gap", "#tb 0: 1/1000\n" + listing(gap), FrameScan{6, 25.0, 1}},
      // one frame time missing near the start: the step of two frames stays in the
      // tolerance and leaves the rate alone
      {"a missing frame time", "#tb 0: 1/25\n" + listing(missing_one), FrameScan{74, 25.0, 0}},
      // 24000/1001 at a millisecond time base: steps of 41 and 42 over 9968 ms, whose mean
      // rate snaps to 24000/1001 where the median step of 42 would not
      {"rounded steps", "#tb 0: 1/1000\n" + listing(rounded), FrameScan{240, 239000.0 / 9968, 0}},
      {"a repeated time counts once", "#tb 0: 1/25\n" + listing({0, 1, 1, 2, 3}),
       FrameScan{4, 25.0, 0}},
      {"times before the time base are dropped", listing({100, 200}) + "#tb 0: 1/25\n" +
                                                     listing({0, 1, 2}),
       FrameScan{3, 25.0, 0}},
      {"a bad time base drops times until a good one",
       "#tb 0: 1/25\n" + listing({0, 1}) + "#tb 0: x/25\n" + listing({500, 900}) +
           "#tb 0:  1 / 25 \n" + listing({2}),
       FrameScan{3, 25.0, 0}},
      {"malformed times are skipped",
       "#tb 0: 1/25\n0, 0, 0\n0, 1, +1, 1\n0, 2, -, 1\n0, 3, 3x, 1\n0, 4, ++4\n0, 5\n"
       "0, 6, 99999999999999999999, 1\n0, 7,  2 ,1\n",
       FrameScan{3, 25.0, 0}},
      {"one frame", "#tb 0: 1/25\n" + listing({7}), Unexpected(error_new(ErrorCode::MediaFewFrames))},
      {"one time twice", "#tb 0: 1/25\n" + listing({7, 7}),
       Unexpected(error_new(ErrorCode::MediaFewFrames))},
      {"no time base", listing({0, 1, 2}), Unexpected(error_new(ErrorCode::MediaFramesUnreadable))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = read_listing(c.text);
    // Has to be fatal: the lines below read the error or the figures of both results, and that
    // needs both to hold the same kind.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) {
      EXPECT_EQ(got.error(), c.expected.error());
      continue;
    }
    EXPECT_EQ(got->frames, c.expected->frames);
    EXPECT_EQ(got->irregular, c.expected->irregular);
    // The rate comes out of a division, so it is compared within a tolerance, while the counts
    // above must match exactly.
    EXPECT_NEAR(got->fps, c.expected->fps, 1e-9);
  }
}

// Covers decide_rate and film_frames over one probe of 10 s, then origin_timecode. An even scan
// gives its own rate and count; otherwise the rate comes from the probe and the count is rate ×
// duration, rounded: 24 × 10 = 240, 12.5 × 10 = 125, and 24000/1001 × 10 = 239.76, which becomes
// 240.
TEST(FrameScan, DecidesRateFramesAndOrigin) {
  Probe probe;
  probe.fps = 23.976;
  probe.tbr = 24.0;
  probe.duration = 10.0;
  Probe no_fps = probe;
  no_fps.fps = 0.0;
  Probe odd_tbr = probe;
  odd_tbr.tbr = 12.5;
  // A scan that failed for too few frames still lets the probe's fps decide, and the last flag of
  // the decision is then false. A cancelled scan must not fall back this way: its error is passed
  // on.
  const Result<FrameScan> failed = Unexpected(error_new(ErrorCode::MediaFewFrames));
  struct Case {
    std::string name;
    Result<FrameScan> scan;
    Probe probe;
    Result<RateDecision> expected;
    std::uint64_t frames;
  };
  const std::vector<Case> cases = {
      {"even scan", FrameScan{250, 25.0, 0}, probe, RateDecision{{25, 1}, false, true}, 250},
      {"even 29.97 scan", FrameScan{300, 30000.0 / 1001.0, 0}, probe,
       RateDecision{{30000, 1001}, false, true}, 300},
      {"uneven scan takes the tbr", FrameScan{6, 17.857, 5}, probe,
       RateDecision{{24, 1}, true, true}, 240},
      {"uneven, tbr off the standard rates", FrameScan{6, 17.857, 5}, odd_tbr,
       RateDecision{{25, 2}, true, true}, 125},
      {"failed scan takes the fps", failed, probe, RateDecision{{24000, 1001}, false, false}, 240},
      {"failed scan and no fps", failed, no_fps, Unexpected(error_new(ErrorCode::MediaFrameRate)), 0},
      {"cancelled", Unexpected(error_new(ErrorCode::Cancelled)), probe,
       Unexpected(error_new(ErrorCode::Cancelled)), 0},
      {"scan fps beyond reason", FrameScan{2, 5000.0, 0}, probe,
       Unexpected(error_new(ErrorCode::MediaFrameRate)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = decide_rate(c.scan, c.probe);
    EXPECT_EQ(got, c.expected);
    // Rows that expect an error carry 0 frames, which is never compared, because there is no
    // decision to count with.
    if (got) EXPECT_EQ(film_frames(*got, c.scan, c.probe.duration), c.frames);
  }

  struct Origin {
    std::optional<std::string> tag;
    Rate rate;
    Timecode expected;
  };
  // The expected number is a frame count. One hour at 25 fps is 3600 × 25 = 90000. Drop-frame
  // counting at 30000/1001 skips two numbers in 54 of the 60 minutes, so it is 108000 - 108 =
  // 107892. A missing or unreadable tag gives frame 0, and the drop-frame flag follows the rate
  // even then.
  const std::vector<Origin> origins = {
      {"01:00:00:00", {25, 1}, {{25, 1}, 90000, false}},
      {"01:00:00;00", {25, 1}, {{25, 1}, 0, false}},  // drop-frame form at 25: ignored
      {"01:00:00;00", {30000, 1001}, {{30000, 1001}, 107892, true}},
      {std::nullopt, {30000, 1001}, {{30000, 1001}, 0, true}},
      {"garbage", {24, 1}, {{24, 1}, 0, false}},
  };
  for (const Origin& o : origins) {
    Probe tagged = probe;
    tagged.timecode = o.tag;
    EXPECT_EQ(origin_timecode(tagged, o.rate), o.expected) << o.tag.value_or("none");
  }
}

// 3 s of MPEG-4 picture at 25 fps with MP3 sound in AVI.
std::filesystem::path avi_film(const std::filesystem::path& tool, const std::filesystem::path& file) {
  const auto made = FfmpegRun(tool, {"-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                      "testsrc=size=64x48:duration=3:rate=25", "-f", "lavfi", "-i",
                                      "sine=frequency=440:duration=3", "-c:v", "mpeg4", "-c:a",
                                      "mp3", "-shortest", file.string()}).run();
  // Not an ASSERT, because GoogleTest's fatal checks can only stand in functions that return void.
  // The error text is read only on failure, since a successful result holds none.
  EXPECT_TRUE(made) << (made ? "" : error_text(made.error()));
  return file;
}

TEST(FrameScan, ScansRealFilms) {
  const auto tool = test::real_ffmpeg();
  // A machine without the tool fails this test instead of skipping it.
  ASSERT_FALSE(tool.empty());
  const ScratchFolder scratch;
  struct Case {
    std::string name;
    std::filesystem::path film;
    RateDecision decision;
    std::uint64_t frames;  // 0: the rate × the probed duration (an uneven film's count)
  };
  // The films of make_film last 2 s, so the counts are 50, 59.94 rounded to 60, and 47.95 rounded
  // to 48. The filter of the last film removes frames 10 to 20, both included, which leaves one
  // step of 12 frame lengths; that alone makes the film uneven, while the rate stays 25.
  const std::vector<Case> cases = {
      {"25", test::make_film(tool, scratch / "f25.mp4", "25"), {{25, 1}, false, true}, 50},
      {"29.97", test::make_film(tool, scratch / "f2997.mp4", "30000/1001"),
       {{30000, 1001}, false, true}, 60},
      {"23.976 at a millisecond time base",
       test::make_film(tool, scratch / "f23976.mkv", "24000/1001"), {{24000, 1001}, false, true}, 48},
      // the tool writes this film without the time of its second frame
      {"avi with a missing frame time", avi_film(tool, scratch / "gap.avi"), {{25, 1}, false, true}, 75},
      {"vfr", test::make_film(tool, scratch / "vfr.mkv", "25",
                              {"-vf", "select='not(between(n,10,20))'", "-fps_mode", "vfr"}),
       {{25, 1}, true, true}, 0},
  };
  const JobCounter counter;
  test::JobReports reports;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto probe = probe_media(tool, c.film);
    ASSERT_TRUE(probe) << error_text(probe.error());
    Job job(reports, "", "import", counter.begin());
    // The probed duration is passed in so that the scan can turn frame times into a share of the
    // whole film.
    const auto scan = scan_frames(tool, c.film, probe->duration, job);
    ASSERT_TRUE(scan) << error_text(scan.error());
    const auto decision = decide_rate(scan, *probe);
    ASSERT_TRUE(decision);
    EXPECT_EQ(*decision, c.decision);
    // The uneven film's count has to cover the gap as well, so it comes from the duration and not
    // from the frames the scan saw.
    const auto expected = c.frames != 0 ? c.frames : static_cast<std::uint64_t>(std::llround(25 * probe->duration));
    EXPECT_EQ(film_frames(*decision, scan, probe->duration), expected);
  }
  // Something that is no film gives no time base.
  const auto text = scratch.write("notes.mp4", "not a film");
  Job job(reports, "", "import", counter.begin());
  // The error names the file without its folder.
  EXPECT_EQ(scan_frames(tool, text, 1.0, job),
            Result<FrameScan>(Unexpected(error_new(ErrorCode::MediaFramesUnreadable)
                                             .with_string("file", "notes.mp4"))));
}

TEST(FrameScan, ReportsProgressAndStopsWhenCancelled) {
  const ScratchFolder scratch;
  // 5000 frames at 1/25 s; the stand-in then waits so a cancel finds it running.
  const auto tool = scratch.script(
      "ffmpeg", "printf '#tb 0: 1/25\\n'; i=0; while [ $i -lt 5000 ]; do echo \"0, $i, $i, 1, 9, 0x1\"; "
                "i=$((i+1)); done; [ -f '" + (scratch / "go-on").string() + "' ] || sleep 30");
  scratch.write("go-on", "");
  const JobCounter counter;
  test::JobReports reports;
  Job job(reports, "", "import", counter.begin());
  const auto scan = scan_frames(tool, scratch / "film.mp4", 400.0, job);
  ASSERT_TRUE(scan) << error_text(scan.error());
  EXPECT_EQ(scan->frames, 5000u);
  // A report comes with every 2048th frame, whose time is 2047 ticks: 2047 / 25 = 81.88 s of 400
  // s, about 0.205. The 5000 frames reach the second report at 4095 ticks but not a third.
  const std::vector<std::pair<std::string, double>> expected = {{"scan", 2047.0 / 25 / 400},
                                                                {"scan", 4095.0 / 25 / 400}};
  EXPECT_EQ(reports.reports, expected);

  // Cancelled at the first report, while the tool still lists frames and then waits.
  std::filesystem::remove(scratch / "go-on");
  reports.reports.clear();
  // The callback runs inside the scan and makes the ticket of the running job stale, so the cancel
  // arrives at a known point and needs no second thread.
  reports.on_report = [&counter] { counter.cancel(); };
  Job cancelled(reports, "", "import", counter.begin());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(scan_frames(tool, scratch / "film.mp4", 400.0, cancelled),
            Result<FrameScan>(Unexpected(error_new(ErrorCode::Cancelled))));
  // Well below the 30 s sleep, so waiting for the tool to end by itself would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The listing is long enough for a second report, so a count of one shows that reporting stopped
  // with the cancel.
  EXPECT_EQ(reports.reports.size(), 1u);

  // A ticket stale before the scan starts no tool.
  reports.on_report = nullptr;
  // The order matters: the ticket is taken first and the cancel then makes it stale, before any
  // job uses it.
  const auto ticket = counter.begin();
  counter.cancel();
  Job stale(reports, "", "import", ticket);
  const auto quick = std::chrono::steady_clock::now();
  EXPECT_EQ(scan_frames(tool, scratch / "film.mp4", 400.0, stale),
            Result<FrameScan>(Unexpected(error_new(ErrorCode::Cancelled))));
  EXPECT_LT(std::chrono::steady_clock::now() - quick, std::chrono::seconds(1));
}

}  // namespace
}  // namespace dubdesk
