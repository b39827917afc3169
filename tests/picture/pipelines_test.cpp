// The proxy picture's size, pipelines and arguments, the choice of pipeline and the
// proxy run against stand-ins for the tool, and one real run on the processor pipeline.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "films.hpp"
#include "ffmpeg/align_track.hpp"
#include "picture/proxy_run.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;


std::vector<std::string> names(const std::vector<Pipeline>& pipelines) {
  std::vector<std::string> out;
  for (const auto& p : pipelines) out.push_back(p.name);
  return out;
}

// The recorded runs of a stand-in: one line of arguments (joined by blanks) per run.
std::vector<std::string> runs(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Probe summary_probe() {
  // Found from this source file's own path, two folders up and then into ffmpeg/fixtures, so the
  // working directory of the test run does not matter as long as __FILE__ is absolute.
  std::ifstream in(fs::path(__FILE__).parent_path().parent_path() / "ffmpeg" / "fixtures" / "film-mkv.txt");
  std::stringstream text;
  text << in.rdbuf();
  auto probe = parse_probe_summary(text.str());
  EXPECT_TRUE(probe);
  return *probe;
}

TEST(Pipelines, SizesListsAndArguments) {
  struct Size {
    std::uint32_t w, h;
    ProxySize expected;
  };
  // The longer side is limited to 1280 and the other follows in proportion, whichever way the
  // picture lies: 3840x1600 is divided by 3, and 533.3 becomes the even 534. Smaller pictures are
  // not enlarged, odd sides go up to even ones (101x51 to 102x52), and no side falls below 2, not
  // even for 0x0.
  for (const Size& s : std::vector<Size>{{1920, 1080, {1280, 720}}, {3840, 1600, {1280, 534}},
                                         {720, 576, {720, 576}}, {1080, 1920, {720, 1280}},
                                         {0, 0, {2, 2}}, {1, 1, {2, 2}}, {101, 51, {102, 52}}}) {
    EXPECT_EQ(proxy_size(s.w, s.h), s.expected) << s.w << "x" << s.h;
  }
  struct Count {
    unsigned processors;
    std::vector<std::string> names;
  };
  // The limit lies between 15 and 16 processors: from 16 on, d3d11va is left out. A count of 0 is
  // treated like a small one. The order of the names is the order in which choose_pipeline tries
  // them.
  for (const Count& c : std::vector<Count>{{0, {"cuda", "d3d11va", "cpu"}}, {8, {"cuda", "d3d11va", "cpu"}},
                                           {15, {"cuda", "d3d11va", "cpu"}}, {16, {"cuda", "cpu"}},
                                           {32, {"cuda", "cpu"}}}) {
    EXPECT_EQ(names(picture_pipelines({1280, 720}, c.processors)), c.names) << c.processors;
  }
  // With 8 processors all three pipelines are listed, so the indexes below mean cuda, d3d11va and
  // cpu.
  const auto pipelines = picture_pipelines({1280, 720}, 8);
  EXPECT_EQ(pipelines[0].filter, "setpts=PTS-STARTPTS,scale_cuda=1280:720:interp_algo=lanczos:format=nv12");
  EXPECT_EQ(pipelines[1].hwaccel, (Args{"-hwaccel", "d3d11va"}));
  // The d3d11va pipeline uses the hardware for decoding only and encodes with the same arguments
  // as the cpu pipeline.
  EXPECT_EQ(pipelines[1].encoder, pipelines[2].encoder);
  // Pins the whole list. The constant frame rate needs both cfr and the exact fraction, and setpts
  // has to come first so that the picture starts at zero. With -g and -keyint_min both at 12 and
  // scene cuts off, key frames come at a fixed distance of 12 frames.
  EXPECT_EQ(picture_output_args(pipelines[2], rate_text({30000, 1001})),
            (Args{"-map", "0:v:0", "-fps_mode", "cfr", "-r", "30000/1001", "-vf",
                  "setpts=PTS-STARTPTS,scale=1280:720:flags=area,format=yuv420p", "-c:v", "libx264",
                  "-preset", "veryfast", "-crf", "19", "-g", "12", "-keyint_min", "12",
                  "-sc_threshold", "0", "-bsf:v",
                  "h264_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1"}));
}

TEST(Pipelines, AlignsAudioWithThePicture) {
  struct Case {
    std::optional<double> own;
    double start, video_start;
    std::string filter;
  };
  // In these rows the offset is the track's own start, or probe.start where it has none, minus
  // video_start. Late sound is delayed in milliseconds: 1.5 - 1.0 gives 500.000. Early sound is
  // cut: 0 - 0.5 trims half a second, and the timestamps are reset again because atrim leaves them
  // as they were. An offset of 0.4 ms is too small to act on.
  const std::vector<Case> cases = {
      {std::nullopt, 0.0, 0.0, "asetpts=PTS-STARTPTS"},
      {0.0004, 0.0, 0.0, "asetpts=PTS-STARTPTS"},
      {0.25, 0.0, 0.0, "asetpts=PTS-STARTPTS,adelay=delays=250.000:all=1"},
      {std::nullopt, 1.5, 1.0, "asetpts=PTS-STARTPTS,adelay=delays=500.000:all=1"},
      {0.0, 0.0, 0.5, "asetpts=PTS-STARTPTS,atrim=start=0.500000,asetpts=PTS-STARTPTS"},
  };
  for (const Case& c : cases) {
    Probe probe;
    probe.start = c.start;
    probe.video_start = c.video_start;
    probe.audio.push_back(ProbeAudio{});
    probe.audio[0].start = c.own;
    EXPECT_EQ(align_track_filter(probe, 0).text(), c.filter);
  }
  Probe probe;
  probe.audio.resize(2);
  // No chosen stream means no filter at all, which differs from an empty filter text.
  EXPECT_EQ(bed_audio_filter(std::nullopt, probe), std::nullopt);
  // ebur128 measures the loudness and passes the sound through, so it can stand at the end of the
  // chain that also makes the proxy's sound.
  EXPECT_EQ(bed_audio_filter(1, probe),
            "asetpts=PTS-STARTPTS,aformat=sample_rates=48000:channel_layouts=stereo,ebur128=framelog=verbose");
}

TEST(Pipelines, TriesHardwareFirstAndFallsBackToTheProcessor) {
  const ScratchFolder scratch;
  // Succeeds only for the decoding named in the file "works"; records every run.
  const auto tool = scratch.script(
      "ffmpeg", "echo \"$*\" >> '" + (scratch / "runs").string() + "'\ncase \" $* \" in *\" -hwaccel $(cat '" +
                    (scratch / "works").string() + "') \"*) exit 0;; *) echo refused >&2; exit 1;; esac");
  struct Case {
    std::string works;
    unsigned processors;
    std::string chosen;
    std::vector<std::string> tried;
  };
  // The cpu pipeline is the last resort and is taken without a trial run, so it is missing from
  // the tried lists. With 32 processors d3d11va would work but is not on offer, so one refusal by
  // cuda leads straight to cpu.
  const std::vector<Case> cases = {
      {"d3d11va", 8, "d3d11va", {"cuda", "d3d11va"}},
      {"cuda", 8, "cuda", {"cuda"}},
      {"none", 8, "cpu", {"cuda", "d3d11va"}},
      {"d3d11va", 32, "cpu", {"cuda"}},
  };
  const JobCounter counter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.works + " " + std::to_string(c.processors));
    scratch.write("works", c.works);
    fs::remove(scratch / "runs");
    const auto chosen = choose_pipeline(tool, "/films/a b.mkv", picture_pipelines({640, 360}, c.processors),
                                        "25/1", counter.begin());
    ASSERT_TRUE(chosen) << error_text(chosen.error());
    EXPECT_EQ(chosen->name, c.chosen);
    const auto recorded = runs(scratch / "runs");
    ASSERT_EQ(recorded.size(), c.tried.size());
    for (std::size_t i = 0; i < recorded.size(); ++i) {
      // Searching backwards from position 0 can only match at the start, so this checks a prefix.
      // The decoding options have to come before -i, because ffmpeg applies options to the file
      // that follows them.
      EXPECT_EQ(recorded[i].rfind("-nostdin -hide_banner -loglevel error -hwaccel " + c.tried[i], 0), 0u)
          << recorded[i];
      // A trial takes just the first 24 frames with the real output arguments, and the null output
      // checked below means that it leaves no file behind.
      EXPECT_NE(recorded[i].find("-i /films/a b.mkv -frames:v 24 -map 0:v:0 -fps_mode cfr -r 25/1"),
                std::string::npos);
      EXPECT_EQ(recorded[i].substr(recorded[i].size() - 10), " -f null -");
    }
  }
  const JobCounter stale;
  const auto ticket = stale.begin();
  stale.cancel();
  fs::remove(scratch / "runs");
  // A cancel must come back as an error. Treating it as one more refusal would end in the cpu
  // pipeline and let the import go on.
  EXPECT_EQ(choose_pipeline(tool, "/films/a.mkv", picture_pipelines({640, 360}, 8), "25/1", ticket),
            Result<Pipeline>(Unexpected(error_new(ErrorCode::Cancelled))));
  EXPECT_TRUE(runs(scratch / "runs").empty());
}

// The first run writes every planned subtitle track along with the picture. When it fails,
// proxy_run tries once more with only the chosen track, or with none, so a track nobody asked for
// cannot cost the whole proxy.
TEST(Pipelines, ProxyRunGivesUpSubtitlesThatBreakIt) {
  const ScratchFolder scratch;
  // Fails whenever it is asked to write an ASS track; reports one progress block.
  const auto tool = scratch.script(
      "ffmpeg", "echo \"$*\" >> '" + (scratch / "runs").string() +
                    "'\ncase \" $* \" in *\" -c:s ass \"*) echo 'cannot convert' >&2; exit 1;; esac\n"
                    "printf 'frame=10\\ndup_frames=2\\ndrop_frames=1\\nout_time_us=2015000\\nprogress=end\\n'");
  const Probe probe = summary_probe();  // subrip 0:s:0 (ukr), ass 0:s:2, one audio stream
  const Pipeline cpu = picture_pipelines({640, 360}, 32).back();
  struct Case {
    std::string name;
    std::optional<std::size_t> chosen;
    bool vfr;
    std::optional<std::vector<std::string>> jobs;  // none: the run fails
    std::size_t runs;
  };
  // Empty jobs mean success without subtitles, while absent jobs mean failure. In the last row the
  // chosen track is the ASS one, which the second run has to keep, so that run fails too and no
  // third one follows.
  const std::vector<Case> cases = {
      {"no subtitle chosen: the picture without them", std::nullopt, false, std::vector<std::string>{}, 2},
      {"the chosen subrip is kept", 0, true, std::vector<std::string>{"track-1.ukr.srt"}, 2},
      {"the chosen track itself fails", 2, false, std::nullopt, 2},
  };
  const JobCounter counter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = scratch / "staging";
    // Cleared for each case so that the check for the subtitles folder further down sees only what
    // this run created.
    fs::remove_all(folder);
    fs::remove(scratch / "runs");
    test::JobReports reports;
    Job job(reports, "", "import", counter.begin());
    const auto outcome = proxy_run(tool, "/films/film.mkv", folder, cpu, "25/1",
                                   ProxyStreams{0, 0, c.chosen}, probe, c.vfr, job);
    const auto& stages = reports.reports;
    const auto recorded = runs(scratch / "runs");
    ASSERT_EQ(recorded.size(), c.runs);
    // The first run asks for both tracks whatever was chosen.
    EXPECT_NE(recorded[0].find("-map 0:s:0 -c:s srt"), std::string::npos);
    EXPECT_NE(recorded[0].find("-map 0:s:2 -c:s ass"), std::string::npos);
    if (!c.jobs) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().code, ErrorCode::FfmpegFailed);
      continue;
    }
    ASSERT_TRUE(outcome) << error_text(outcome.error());
    EXPECT_EQ(outcome->stats, (FfmpegStats{std::nullopt, 10, 2, 1}));
    std::vector<std::string> jobs;
    for (const auto& job : outcome->jobs) jobs.push_back(job.track.name);
    EXPECT_EQ(jobs, *c.jobs);
    EXPECT_EQ(recorded[1].find("0:s:2"), std::string::npos);
    // An empty choice does not equal 0, so the subrip track is expected in the second run only
    // where it was chosen.
    EXPECT_EQ(recorded[1].find("0:s:0") != std::string::npos, c.chosen == 0u);
    EXPECT_TRUE(fs::is_directory(folder / "subtitles"));
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.back().first, c.vfr ? "conform" : "picture");
    // The block reports 2015000 microseconds, so the share is 2.015 s of the probed duration. The
    // stage name depends on the vfr flag alone.
    EXPECT_NEAR(stages.back().second, 2.015 / probe.duration, 1e-9);
  }
  // Without subtitle outputs a failed run is the answer.
  Probe bare = probe;
  // With no tracks to give up, a second run would only repeat the first, so exactly one is
  // expected.
  bare.subtitles.clear();
  const auto refusing = scratch.script("refusing", "echo \"$*\" >> '" + (scratch / "once").string() + "'; exit 1");
  test::JobReports reports;
  Job job(reports, "", "import", counter.begin());
  EXPECT_FALSE(proxy_run(refusing, "/films/film.mkv", scratch / "bare", cpu, "25/1", {}, bare, false,
                         job));
  EXPECT_EQ(runs(scratch / "once").size(), 1u);
}

TEST(Pipelines, ProxyRunArgumentsInOrder) {
  Probe probe = summary_probe();
  probe.video_start = 0.5;
  const Pipeline cpu = picture_pipelines({640, 360}, 32).back();
  const auto jobs = plan_subtitle_jobs(probe.subtitles, std::nullopt, "/s/subtitles");
  // The order carries meaning: ffmpeg applies maps, filters and codecs to the next output file
  // named, so an argument moved past a file name would act on another output.
  Args expected = {"-y", "-i", "/f/film.mkv"};
  const Args picture = picture_output_args(cpu, "24000/1001");
  expected.insert(expected.end(), picture.begin(), picture.end());
  // Three kinds of output share one run: the picture with its sound, the reference sound, and one
  // file per subtitle track. The picture is shifted to start at zero, so a video start of 0.5 s
  // moves the subtitles by -0.5 s. File names count tracks from 1: 0:s:2 becomes track-3.
  expected.insert(expected.end(),
                  {"-map", "0:a:0", "-af", *bed_audio_filter(0, probe), "-c:a", "aac", "-b:a", "256k",
                   "-ar", "48000", "-ac", "2", "-movflags", "+faststart", "/s/picture.mp4", "-map",
                   "0:a:0", "-vn", "-af", align_track_filter(probe, 0).text(), "-c:a", "aac", "-b:a", "192k",
                   "/s/reference.m4a", "-map", "0:s:0", "-c:s", "srt", "-output_ts_offset",
                   "-0.500000", "/s/subtitles/track-1.ukr.srt", "-map", "0:s:2", "-c:s", "ass",
                   "-output_ts_offset", "-0.500000", "/s/subtitles/track-3.ass"});
  EXPECT_EQ(proxy_run_args("/f/film.mkv", "/s", cpu, "24000/1001", {0, 0, std::nullopt}, probe, jobs),
            expected);
  const Args bare = proxy_run_args("/f/film.mkv", "/s", cpu, "25/1", {}, probe, {});
  // With no streams chosen only the picture is mapped, although the probe still lists an audio
  // stream, and no reference file follows.
  EXPECT_EQ(std::count(bare.begin(), bare.end(), "-map"), 1);
  EXPECT_EQ(bare.back(), "/s/picture.mp4");
}

TEST(Pipelines, RealProcessorRunMakesTheProxy) {
  const auto tool = test::real_ffmpeg();
  ASSERT_FALSE(tool.empty());
  const ScratchFolder scratch;
  scratch.write("cues.srt", test::kSubripText);
  const auto film = test::make_subtitled_film(tool, scratch / "film.mkv", scratch / "cues.srt");
  const auto vfr = test::make_film(tool, scratch / "vfr.mkv", "25",
                                   {"-vf", "select='not(between(n,10,20))'", "-fps_mode", "vfr"});
  struct Case {
    fs::path film;
    bool vfr;
    ProxyStreams streams;
  };
  const JobCounter counter;
  // The first film brings sound and a subtitle track. The second is uneven and is run with no
  // streams chosen, although it has sound.
  for (const Case& c : std::vector<Case>{{film, false, {0, 0, std::nullopt}}, {vfr, true, {}}}) {
    SCOPED_TRACE(c.film.filename().string());
    auto probe = probe_media(tool, c.film);
    ASSERT_TRUE(probe);
    const fs::path folder = scratch / ("out-" + c.film.stem().string());
    fs::create_directories(folder);
    test::JobReports reports;
    Job job(reports, "", "import", counter.begin());
    // 160x120 lies below the size limit and stays as it is. With 32 processors the last pipeline
    // is still cpu, so the test needs no graphics hardware.
    const auto outcome = proxy_run(tool, c.film, folder, picture_pipelines(proxy_size(160, 120), 32).back(),
                                   "25/1", c.streams, *probe, c.vfr, job);
    ASSERT_TRUE(outcome) << error_text(outcome.error());
    ASSERT_FALSE(reports.reports.empty());
    EXPECT_EQ(reports.reports.back().first, c.vfr ? "conform" : "picture");
    // Both proxies have 2 s × 25 = 50 frames. The uneven film holds only 39, since its filter
    // removed 11, and the constant output rate fills the gap.
    EXPECT_EQ(outcome->stats.frames, 50u);
    auto proxy = probe_media(tool, folder / "picture.mp4");
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->width, 160u);
    EXPECT_EQ(proxy->height, 120u);
    EXPECT_DOUBLE_EQ(proxy->fps, 25.0);
    if (c.vfr) {
      EXPECT_GT(outcome->stats.dup, 0u);  // the gap was filled with repeated frames
      EXPECT_TRUE(proxy->audio.empty());
      EXPECT_FALSE(fs::exists(folder / "reference.m4a"));
      continue;
    }
    ASSERT_EQ(proxy->audio.size(), 1u);
    // The sine source is mono at 44100 Hz by default, so stereo at 48000 shows that the sound was
    // converted.
    EXPECT_EQ(proxy->audio[0].layout, "stereo");
    EXPECT_EQ(proxy->audio[0].rate, 48000u);
    EXPECT_TRUE(outcome->stats.lufs.has_value());
    EXPECT_TRUE(fs::file_size(folder / "reference.m4a") > 0);
    ASSERT_EQ(outcome->jobs.size(), 1u);
    // The eng in the name comes from the language tag that make_subtitled_film sets.
    EXPECT_GT(fs::file_size(folder / "subtitles" / "track-1.eng.srt"), 0u);
  }
}

TEST(Pipelines, RealRunOntoAFullDiskNamesTheCause) {
  const auto tool = test::real_ffmpeg();
  ASSERT_FALSE(tool.empty()) << "no ffmpeg on PATH";
  const ScratchFolder scratch;
  const auto film = test::make_film(tool, scratch / "film.mkv", "25");
  auto probe = probe_media(tool, film);
  ASSERT_TRUE(probe);
  // The proxy picture lands on a device that is always full.
  const fs::path folder = scratch / "staging";
  fs::create_directories(folder);
  // The output name already exists as a link, so the tool opens the device through it, and writes
  // there fail with a full-disk error. This needs a system that has /dev/full, such as Linux.
  fs::create_symlink("/dev/full", folder / "picture.mp4");
  const JobCounter counter;
  test::JobReports reports;
  Job job(reports, "", "import", counter.begin());
  const auto outcome = proxy_run(tool, film, folder, picture_pipelines(proxy_size(160, 120), 32).back(),
                                 "25/1", {0, std::nullopt, std::nullopt}, *probe, false, job);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, ErrorCode::FfmpegFailed);
  // The error code is the same for any failed run, so the tool's own message in "detail" is what
  // tells the user the reason.
  const std::string detail = outcome.error().params.value("detail", "");
  EXPECT_NE(detail.find("No space left on device"), std::string::npos) << detail;
}

}  // namespace
}  // namespace dubdesk
