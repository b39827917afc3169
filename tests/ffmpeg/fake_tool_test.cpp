// The run builder's modes against stand-ins for the tool: shell scripts that print, stall,
// fail and flood exactly as each case needs.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "export/rms_noise.hpp"
#include "ffmpeg/probe.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "tool_fixture.hpp"

namespace dubdesk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ScratchFolder;

// A run under test, reduced to its outcome: the error output (or the stats as text) or the
// error.
using Runner = std::function<Result<std::string>(const std::filesystem::path& tool)>;

// Passed where a test looks only at the run's result and not at its reports.
const ProgressSink kQuiet = [](std::string_view, double) {};

// std::to_string writes six decimals, so a loudness of -20.5 reads "lufs=-20.500000" in the
// expectations.
std::string stats_text(const FfmpegStats& stats) {
  return "lufs=" + (stats.lufs ? std::to_string(*stats.lufs) : std::string("none")) +
         " frames=" + std::to_string(stats.frames) + " dup=" + std::to_string(stats.dup) +
         " drop=" + std::to_string(stats.drop);
}

// The error passes through unchanged, so progress runs can be compared with the same expected
// error as plain runs.
Result<std::string> as_text(Result<FfmpegStats> stats) {
  if (!stats) return Unexpected(std::move(stats).error());
  return stats_text(*stats);
}

// Every judged run that ends with the tool's own result, with the given arguments.
std::vector<std::pair<std::string, Runner>> runners(const Args& args, const JobCounter& counter) {
  // The arguments are copied into each runner, but the counter is held by reference and must
  // outlive the list. A ticket is begun when a runner is called, not when the list is built.
  return {
      {"run", [args](const auto& tool) { return FfmpegRun(tool, args).run(); }},
      {"run under a ticket",
       [args, &counter](const auto& tool) { return FfmpegRun(tool, args).under(counter.begin()).run(); }},
      {"progress", [args](const auto& tool) {
         return as_text(FfmpegRun(tool, args).run_progress(ProgressShare{"", 1}, kQuiet));
       }},
      {"progress under a ticket", [args, &counter](const auto& tool) {
         return as_text(FfmpegRun(tool, args)
                            .under(counter.begin())
                            .run_progress(ProgressShare{"import", 1}, kQuiet));
       }},
  };
}

// Signal 0 is not delivered; it only asks whether the process is there. A killed child that nobody
// has waited for still counts as existing, so false means it was reaped as well.
bool exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

TEST(FakeTool, PassesTheArgumentsInOrderAndInTheFolder) {
  const ScratchFolder scratch;
  const auto folder = scratch / "work";
  std::filesystem::create_directories(folder);
  // One argument is printed per line, so "a b.wav" stays on a single line only if it arrived as
  // one argument. The folder is asked of the system with -P, free of symbolic links.
  const auto tool = scratch.script(
      "ffmpeg", "printf '%s\\n' \"$@\" > '" + (scratch / "args").string() + "'\npwd -P > '" +
                    (scratch / "pwd").string() + "'\nprintf 'said\\n' >&2");
  const JobCounter counter;
  const Args args = {"-i", "a b.wav", "-f", "null", "-"};
  const std::string here = std::filesystem::current_path().string();
  // The input gets its protocol whitelist in front of it (EveryInputIsLimitedToFilesAndPipes).
  const std::string given = "-protocol_whitelist\nfile,pipe\n-i\na b.wav\n-f\nnull\n-\n";
  // An empty result means that the outcome is not checked, only the arguments and the folder.
  struct Case {
    std::string name;
    std::function<Result<std::string>()> run;
    std::string args;
    std::string folder;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"run in a folder", [&] { return FfmpegRun(tool, args).in_folder(folder).run(); },
       "-nostdin\n-hide_banner\n" + given, folder.string(), "said\n"},
      {"run under a ticket in a folder",
       [&] { return FfmpegRun(tool, args).in_folder(folder).under(counter.begin()).run(); },
       "-nostdin\n-hide_banner\n" + given, folder.string(), "said\n"},
      {"run", [&] { return FfmpegRun(tool, args).run(); }, "-nostdin\n-hide_banner\n" + given, here,
       "said\n"},
      {"progress",
       [&] { return as_text(FfmpegRun(tool, args).run_progress(ProgressShare{"", 1}, kQuiet)); },
       "-nostdin\n-hide_banner\n-progress\npipe:1\n-nostats\n" + given, here,
       "lufs=none frames=0 dup=0 drop=0"},
      {"bytes in a folder",
       [&]() -> Result<std::string> {
         // This mode does not judge the exit, so the error text is taken from the ended run
         // instead of being the result itself.
         auto ended = FfmpegRun(tool, args).in_folder(folder).to_bytes();
         if (!ended) return Unexpected(std::move(ended).error());
         return ended->errors;
       },
       "-nostdin\n-hide_banner\n" + given, folder.string(), "said\n"},
      {"decode",
       [&]() -> Result<std::string> {
         // The script prints no WAV, so the decode is bound to fail. The case is there for the
         // arguments it passed.
         auto levels = decode_audio_f32(tool, "/films/a b.mkv");
         if (levels) return "decoded";
         return Unexpected(std::move(levels).error());
       },
       "-nostdin\n-hide_banner\n-loglevel\nerror\n-protocol_whitelist\nfile,pipe\n-i\n/films/a b.mkv\n-map\n0:a:0\n-ar\n48000\n"
       "-c:a\npcm_f32le\n-f\nwav\npipe:1\n",
       here, ""},
  };
  for (const Case& c : cases) {
    const auto result = c.run();
    // Each run overwrites both files, so they hold what the current case passed.
    EXPECT_EQ(scratch.read("args"), c.args) << c.name;
    EXPECT_EQ(scratch.read("pwd"), c.folder + "\n") << c.name;
    if (!c.result.empty()) {
      ASSERT_TRUE(result) << c.name << ": " << error_text(result.error());
      EXPECT_EQ(*result, c.result) << c.name;
    }
  }
}

// Every input, however a caller spells its run, may reach local files and pipes only: a
// package's picture that is in truth a playlist names no other protocol.
TEST(FakeTool, EveryInputIsLimitedToFilesAndPipes) {
  const ScratchFolder scratch;
  const auto tool =
      scratch.script("ffmpeg", "printf '%s\\n' \"$@\" > '" + (scratch / "args").string() + "'");
  // The second input is a generated one, not a file, and gets the limit as well. The limit goes
  // directly before each -i, behind the options already given for that input.
  ASSERT_TRUE(FfmpegRun(tool, {"-y", "-ss", "1", "-i", "a.mp4", "-f", "lavfi", "-i", "sine", "out.wav"}).run());
  EXPECT_EQ(scratch.read("args"),
            "-nostdin\n-hide_banner\n-y\n-ss\n1\n-protocol_whitelist\nfile,pipe\n-i\na.mp4\n-f\nlavfi\n"
            "-protocol_whitelist\nfile,pipe\n-i\nsine\nout.wav\n");
}

// The probe names the file by a descriptor it holds, so a line feed in the file's name never
// reaches the summary; the tool reads the very file through that name.
TEST(FakeTool, TheProbeHandsTheToolTheFileByItsDescriptor) {
  const ScratchFolder scratch;
  // The sixth argument is the input's path, after -nostdin, -hide_banner, the whitelist option
  // with its value, and -i. The script reads through it as the real tool would.
  const auto tool = scratch.script(
      "ffmpeg", "printf '%s\\n' \"$@\" > '" + (scratch / "args").string() + "'\ncat \"$6\" > '" +
                    (scratch / "seen").string() + "'");
  // The second line of this name looks like a video stream in the tool's summary. The script
  // prints no summary, so a probe that found a picture could only have taken it from the name.
  const auto film = scratch.write("a\nStream #0:0: Video: h264, 4000x3000, 60 fps.mkv", "film bytes");
  EXPECT_EQ(probe_media(tool, film).error(), error_new(ErrorCode::MediaNoVideo));
  const std::string args = scratch.read("args");
  // The number in the path is this test's own process, so the descriptor must stay open here while
  // the tool reads.
  const std::string before = "-nostdin\n-hide_banner\n-protocol_whitelist\nfile,pipe\n-i\n/proc/" +
                             std::to_string(::getpid()) + "/fd/";
  ASSERT_TRUE(args.starts_with(before)) << args;
  const std::string number = args.substr(before.size());
  // After the prefix there may be only digits and the line feed that printf added. The length
  // check rules out a missing number.
  EXPECT_TRUE(number.size() > 1 && number.find_first_not_of("0123456789") == number.size() - 1 &&
              number.back() == '\n')
      << number;
  EXPECT_EQ(scratch.read("seen"), "film bytes");

  // What cannot be opened has no picture, and the tool is not asked.
  std::filesystem::remove(scratch / "args");
  EXPECT_EQ(probe_media(tool, scratch / "missing.mkv").error(), error_new(ErrorCode::MediaNoVideo));
  EXPECT_FALSE(std::filesystem::exists(scratch / "args"));
}

TEST(FakeTool, FailuresCarryTheTailOfTheErrorOutputDecodedLossily) {
  const ScratchFolder scratch;
  const auto tool = scratch.script(
      "ffmpeg", "printf '1\\n2\\n3\\n4\\n\\n5\\n6\\n7\\n8 bad \\377 byte\\n  \\n' >&2\nexit 3");
  // The tail is the last six lines that hold text: 1 and 2 fall off, and the empty and blank lines
  // do not count towards the six. The byte 0377 is not valid UTF-8 and becomes the replacement
  // character.
  const std::string tail = "3 \u00B7 4 \u00B7 5 \u00B7 6 \u00B7 7 \u00B7 8 bad \uFFFD byte";
  const JobCounter counter;
  for (const auto& [name, run] : runners({}, counter)) {
    const auto result = run(tool);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), error_new(ErrorCode::FfmpegFailed).with_detail(tail)) << name;
  }
  // Unjudged, the exit carries its code, the whole text and the detail a failure would.
  const auto ended = FfmpegRun(tool, {}).detail_lines(2).to_null();
  ASSERT_TRUE(ended) << error_text(ended.error());
  EXPECT_EQ(ended->code, 3);
  EXPECT_EQ(ended->errors, "1\n2\n3\n4\n\n5\n6\n7\n8 bad \uFFFD byte\n  \n");
  EXPECT_EQ(ended->detail, "7 \u00B7 8 bad \uFFFD byte");
}

TEST(FakeTool, AFailureKeepsTheSystemErrorThatTheClosingStatisticsPushedOut) {
  // What the tool writes when the disk fills while it encodes: the cause, then the
  // statistics of its filters and encoders on the way out.
  const ScratchFolder scratch;
  // The text goes into a file that the script prints, so its quotes, brackets and percent signs
  // need no escaping for the shell.
  scratch.write("said",
                "Press [q] to stop, [?] for help\n"
                "av_interleaved_write_frame(): No space left on device\n"
                "Error writing trailer of picture.mp4: No space left on device\n"
                "[Parsed_ebur128_0 @ 0x5646c183ba00] Summary:\n\n"
                "  Integrated loudness:\n    I:         -21.8 LUFS\n"
                "[libx264 @ 0x5646c1702140] frame I:1     Avg QP:15.20  size:  4066\n"
                "[libx264 @ 0x5646c1702140] frame P:49    Avg QP:20.94  size:  2167\n"
                "[libx264 @ 0x5646c1702140] i8c dc,h,v,p: 51% 18% 30%  1%\n"
                "[libx264 @ 0x5646c1702140] Weighted P-Frames: Y:0.0% UV:0.0%\n"
                "[libx264 @ 0x5646c1702140] kb/s:272.19\n"
                "[aac @ 0x5646c1703680] Qavg: 119.171\n"
                "Conversion failed!\n");
  const auto tool = scratch.script("ffmpeg", "cat '" + (scratch / "said").string() + "' >&2\nexit 1");
  // These are the last six lines with text. The system error stands well above them and would be
  // lost if the detail were just the tail.
  const std::string statistics =
      "[libx264 @ 0x5646c1702140] frame P:49    Avg QP:20.94  size:  2167 \u00B7 "
      "[libx264 @ 0x5646c1702140] i8c dc,h,v,p: 51% 18% 30%  1% \u00B7 "
      "[libx264 @ 0x5646c1702140] Weighted P-Frames: Y:0.0% UV:0.0% \u00B7 "
      "[libx264 @ 0x5646c1702140] kb/s:272.19 \u00B7 [aac @ 0x5646c1703680] Qavg: 119.171 \u00B7 "
      "Conversion failed!";
  // The line with the system error is put in front of the tail, which makes seven pieces. Two
  // lines name the full disk, and the first, nearer to the cause, is the one kept.
  const AppError full = error_new(ErrorCode::FfmpegFailed)
                            .with_detail("av_interleaved_write_frame(): No space left on device "
                                         "\u00B7 " + statistics);
  const JobCounter counter;
  for (const auto& [name, run] : runners({}, counter)) {
    const auto result = run(tool);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), full) << name;
  }
  // With three lines asked for, the cause again comes on top of them, so the detail has four
  // pieces.
  const auto ended = FfmpegRun(tool, {}).detail_lines(3).to_null();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->detail,
            "av_interleaved_write_frame(): No space left on device \u00B7 "
            "[libx264 @ 0x5646c1702140] kb/s:272.19 \u00B7 [aac @ 0x5646c1703680] Qavg: 119.171 "
            "\u00B7 Conversion failed!");
}

TEST(FakeTool, FindsTheLoudnessSummaryPastABadByte) {
  const ScratchFolder scratch;
  const auto tool = scratch.script(
      "ffmpeg", "printf 'junk \\377\\n  Integrated loudness:\\n    I:   -20.5 LUFS\\n' >&2");
  const JobCounter counter;
  for (const auto& [name, run] : runners({}, counter)) {
    const auto result = run(tool);
    ASSERT_TRUE(result) << name << ": " << error_text(result.error());
    // Progress runs give the loudness as a parsed number, the others the whole text, with the bad
    // byte replaced and the lines after it intact.
    if (name.starts_with("progress")) {
      EXPECT_EQ(*result, "lufs=-20.500000 frames=0 dup=0 drop=0") << name;
    } else {
      EXPECT_EQ(*result, "junk \uFFFD\n  Integrated loudness:\n    I:   -20.5 LUFS\n") << name;
    }
  }
}

TEST(FakeTool, ReportsAToolThatCannotStart) {
  const ScratchFolder scratch;
  const auto missing = scratch / "no-ffmpeg";
  // The detail is the system's own message for a missing file, with no text from a tool, since
  // none ran.
  const AppError spawn = error_new(ErrorCode::FfmpegSpawn).with_detail("No such file or directory");
  const JobCounter counter;
  for (const auto& [name, run] : runners({}, counter)) {
    const auto result = run(missing);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), spawn) << name;
  }
  EXPECT_EQ(FfmpegRun(missing, {}).to_bytes().error(), spawn);
  // The film has to exist here: the probe opens it before it starts the tool, and a file that
  // cannot be opened would give MediaNoVideo instead.
  EXPECT_EQ(probe_media(missing, scratch.write("film.mkv", "x")).error(), spawn);
  EXPECT_EQ(decode_audio_f32(missing, "film.mkv").error(), spawn);
}

TEST(FakeTool, AStaleTicketStartsNothing) {
  const ScratchFolder scratch;
  const auto tool = scratch.script("ffmpeg", "touch '" + (scratch / "ran").string() + "'");
  const JobCounter counter;
  const JobTicket ticket = counter.begin();
  // Cancelling makes the ticket begun just above stale before a run has used it.
  counter.cancel();
  // One run object serves all four modes, so the modes must leave it reusable.
  const FfmpegRun run = FfmpegRun(tool, {}).under(ticket);
  const std::vector<std::pair<std::string, std::function<Status()>>> modes = {
      {"null", [&]() -> Status { return run.to_null().map([](auto&&) {}); }},
      {"bytes", [&]() -> Status { return run.to_bytes().map([](auto&&) {}); }},
      {"floats", [&]() -> Status { return run.to_floats([](auto) {}).map([](auto&&) {}); }},
      {"progress", [&]() -> Status { return run.run_progress({"", 1}, kQuiet).map([](auto&&) {}); }},
  };
  for (const auto& [name, mode] : modes) {
    const Status result = mode();
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), error_new(ErrorCode::Cancelled)) << name;
  }
  // An error alone could also come from a tool that was started and then killed. The missing file
  // shows that it never ran.
  EXPECT_FALSE(std::filesystem::exists(scratch / "ran"));
}

TEST(FakeTool, CancelKillsAndReapsTheToolAtOnce) {
  struct Case {
    std::string name;
    std::string body;  // the tool writes its pid first, then runs until killed
    std::function<Result<std::string>(const std::filesystem::path&, const JobTicket&)> run;
  };
  const std::vector<Case> cases = {
      {"run", "echo started >&2\nsleep 30",
       [](const auto& tool, const JobTicket& ticket) { return FfmpegRun(tool, {}).under(ticket).run(); }},
      {"progress",
       "while :; do echo out_time_us=1000; echo frame=1; sleep 0.01; done",
       [](const auto& tool, const JobTicket& ticket) {
         return as_text(
             FfmpegRun(tool, {}).under(ticket).run_progress(ProgressShare{"import", 10}, kQuiet));
       }},
      {"floats, errors discarded", "exec cat /dev/zero",
       [](const auto& tool, const JobTicket& ticket) -> Result<std::string> {
         auto ended = FfmpegRun(tool, {}).under(ticket).discard_errors().to_floats([](auto) {});
         if (!ended) return Unexpected(std::move(ended).error());
         return std::to_string(ended->code);
       }},
  };
  for (const Case& c : cases) {
    const ScratchFolder scratch;
    const auto pid_file = scratch / "pid";
    // The pid is written under another name and then renamed, so the canceller never finds the
    // file half written. A body that uses exec keeps this pid, because exec replaces the shell in
    // the same process.
    const auto tool = scratch.script("ffmpeg", "echo $$ > '" + pid_file.string() + ".new'\nmv '" +
                                                   pid_file.string() + ".new' '" +
                                                   pid_file.string() + "'\n" + c.body);
    const JobCounter counter;
    Clock::time_point bumped;
    std::thread canceller([&] {
      while (!std::filesystem::exists(pid_file)) std::this_thread::sleep_for(1ms);
      // The pause gives the runner time to get into its wait or read, so that the cancel meets a
      // run in progress and not one just starting.
      std::this_thread::sleep_for(50ms);
      bumped = Clock::now();
      counter.cancel();
    });
    const auto result = c.run(tool, counter.begin());
    const auto returned = Clock::now();
    // The join comes before the first ASSERT, because leaving the test with a thread still
    // joinable would end the program. It also makes reading `bumped` below free of a race.
    canceller.join();
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), error_new(ErrorCode::Cancelled)) << c.name;
    // The tools never end by themselves; seconds allow for a loaded machine.
    EXPECT_LT(returned - bumped, 5s) << c.name;
    // The pid is looked up after the run has returned, so a tool that was killed but not yet
    // waited for would still be found.
    EXPECT_FALSE(exists(std::stoi(scratch.read("pid")))) << c.name << ": the tool was not reaped";
  }
}

TEST(FakeTool, ReadingModesCancelEvenAfterTheToolHasEnded) {
  const ScratchFolder scratch;
  // One second of output time is reported, after which the script ends with status 0, so nothing
  // but the cancel can make the run fail.
  const auto tool = scratch.script("ffmpeg", "echo out_time_us=1000000");
  const JobCounter counter;
  std::vector<double> reports;
  // The report of the only line cancels the job; the tool then ends normally.
  const auto staged = FfmpegRun(tool, {}).under(counter.begin()).run_progress(
      ProgressShare{"subtitles", 2}, [&](std::string_view, double p) {
        reports.push_back(p);
        counter.cancel();
      });
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error(), error_new(ErrorCode::Cancelled));
  // One second out of the share's two gives 0.5. That report was delivered, and the cancel it
  // triggered decided the result.
  EXPECT_EQ(reports, std::vector<double>{0.5});

  // A reader that is done before the job is cancelled: the tool's normal end is cancelled.
  const auto ticket = counter.begin();
  const auto quick = scratch.script("quick", "exit 0");
  // The callback reads nothing and cancels, and the script exits with 0 by itself, so the check
  // for a cancel must come after the reading.
  const auto ended = FfmpegRun(quick, {}).under(ticket).to_reader([&](ByteReader&) {
    counter.cancel();
  });
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error(), error_new(ErrorCode::Cancelled));
}

TEST(FakeTool, ReadsTheProgressChannel) {
  const ScratchFolder scratch;
  // The channel mixes what a parser can trip over: a line of 20000 characters, a carriage return
  // before a line feed, a time that is no number, and a last line without an end. The counts
  // around them must still be found.
  const std::string channel = "frame=5\nout_time_us=5000000\n" + std::string("x=") +
                              std::string(20000, 'y') +
                              "\nout_time_us=20000000\r\nout_time_us=N/A\ndup_frames=1\n"
                              "frame=10\nprogress=end\ndrop_frames=2";  // no final line feed
  scratch.write("channel", channel);
  const auto tool = scratch.script("ffmpeg", "cat '" + (scratch / "channel").string() + "'");

  std::vector<std::pair<std::string, double>> ranged;
  // The share runs from 0.2 to 0.6. Five of ten seconds are 0.5, giving 0.2 + 0.5 * 0.4 = 0.4, and
  // twenty seconds are held at the full share, giving 0.6.
  const auto range = FfmpegRun(tool, {}).run_progress(
      ProgressShare{"mix", 10},
      progress_share([&](std::string_view s, double p) { ranged.emplace_back(std::string(s), p); },
                     0.2, 0.6));
  ASSERT_TRUE(range) << error_text(range.error());
  // The later frame=10 replaces frame=5, and drop=2 comes from the unfinished last line.
  EXPECT_EQ(*range, (FfmpegStats{.lufs = std::nullopt, .frames = 10, .dup = 1, .drop = 2}));
  // The N/A time and the progress=end line cause no report, which leaves two. The size is settled
  // before the elements are read.
  ASSERT_EQ(ranged.size(), 2u);
  EXPECT_EQ(ranged[0].first, "mix");
  EXPECT_DOUBLE_EQ(ranged[0].second, 0.4);
  EXPECT_DOUBLE_EQ(ranged[1].second, 0.6);

  // Under a ticket, through a job's reporter.
  test::JobReports reports;
  const JobCounter counter;
  Job job(reports, "p", "import", counter.begin());
  const auto stage =
      FfmpegRun(tool, {}).under(job.ticket()).run_progress(ProgressShare{"picture", 10}, job.reporter());
  ASSERT_TRUE(stage) << error_text(stage.error());
  EXPECT_EQ(*stage, *range);
  // Without a narrowed share the same channel gives 0.5 and 1.0, the second again held at the top
  // although 20 seconds are twice the length.
  EXPECT_EQ(reports.reports,
            (std::vector<std::pair<std::string, double>>{{"picture", 0.5}, {"picture", 1.0}}));
}

TEST(FakeTool, KeepsDrainingTheChannelAfterALineThatIsNotText) {
  // Far more than a pipe holds follows the bad line. Should the runner stop reading there
  // and wait, the tool would block on its output until the guard kills it.
  const ScratchFolder scratch;
  // The byte 0377 spoils the second line. The 200000 lines after it come to 1.6 MB, and the tool
  // can finish only if somebody keeps reading them.
  const auto tool = scratch.script(
      "ffmpeg",
      "exec timeout -s KILL 60 sh -c \"printf 'frame=3\\nframe=4\\377\\n'; "
      "yes frame=9 | head -n 200000\"");
  const auto begun = Clock::now();
  const auto stats = FfmpegRun(tool, {}).run_progress(ProgressShare{"", 1}, kQuiet);
  ASSERT_TRUE(stats) << error_text(stats.error());
  // The last count before the bad line stands: neither the spoiled frame=4 nor the later frame=9
  // is taken.
  EXPECT_EQ(stats->frames, 3u);
  EXPECT_LT(Clock::now() - begun, 30s);  // well before the guard's kill
}

TEST(FakeTool, FloodedStreamsDoNotStallTheRun) {
  // 8 MiB on each stream, interleaved in pieces larger than a pipe holds.
  const ScratchFolder scratch;
  // Each piece is 128 KiB, so a runner that read one stream to its end before turning to the other
  // would leave the tool blocked on the second. The line feed before frame=4 closes the endless
  // line of zeros, so that the count starts a line of its own.
  const auto tool = scratch.script(
      "ffmpeg",
      "i=0\nwhile [ $i -lt 64 ]; do head -c 131072 /dev/zero; head -c 131072 /dev/zero >&2; "
      "i=$((i+1)); done\nprintf '\\nframe=4\\n'\nprintf 'done\\n' >&2");
  const JobCounter counter;
  for (const auto& [name, run] : runners({}, counter)) {
    const auto begun = Clock::now();
    const auto result = run(tool);
    ASSERT_TRUE(result) << name << ": " << error_text(result.error());
    if (name.starts_with("progress")) {
      EXPECT_EQ(*result, "lufs=none frames=4 dup=0 drop=0") << name;
    } else {
      // The 64 pieces make 8388608 bytes, and "done" with its line feed adds five. The zero bytes
      // are kept as text, neither dropped nor replaced.
      EXPECT_EQ(result->size(), 64u * 131072 + 5) << name;
      EXPECT_TRUE(result->ends_with("done\n")) << name;
    }
    EXPECT_LT(Clock::now() - begun, 60s) << name;  // a stalled run never ends
  }
}

TEST(FakeTool, OutputModesGiveBytesAndWholeFloats) {
  const ScratchFolder scratch;
  // 1.0f and 2.0f little-endian, cut inside the first float, then 3 stray bytes.
  const auto tool = scratch.script(
      "ffmpeg", "printf '\\000\\000'; sleep 0.05; printf '\\200\\077\\000\\000\\000\\100'; sleep 0.05; "
                "printf 'abc'; printf 'said\\n' >&2; exit 2");
  const auto bytes = FfmpegRun(tool, {}).to_bytes();
  ASSERT_TRUE(bytes) << error_text(bytes.error());
  // Output and exit status are both handed over: a status of 2 does not cost the caller the bytes
  // already written.
  EXPECT_EQ(bytes->code, 2);
  // The length is given because the zeros inside would end a plain C string. The literal is split
  // before "abc" because those letters are hex digits and would be read as part of \x40.
  EXPECT_EQ(bytes->output, std::string("\0\0\x80\x3f\0\0\0\x40" "abc", 11));
  EXPECT_EQ(bytes->errors, "said\n");
  EXPECT_EQ(bytes->detail, "said");

  std::vector<float> floats;
  std::vector<std::size_t> pieces;
  const auto streamed = FfmpegRun(tool, {}).discard_errors().to_floats([&](std::span<const float> piece) {
    pieces.push_back(piece.size());
    floats.insert(floats.end(), piece.begin(), piece.end());
  });
  ASSERT_TRUE(streamed) << error_text(streamed.error());
  EXPECT_EQ(streamed->code, 2);
  EXPECT_EQ(streamed->errors, "");  // discarded
  // The first float arrives in two parts, two bytes before the pause and two after, and has to be
  // joined across the reads. The three stray bytes make no whole float and are dropped.
  EXPECT_EQ(floats, (std::vector<float>{1.0f, 2.0f}));
  // The first two bytes alone complete no float, and the callback must not be called with an empty
  // piece for them.
  for (const std::size_t size : pieces) EXPECT_GT(size, 0u);
}

TEST(FakeTool, AReaderThatStopsEarlyLeavesNoToolBlocked) {
  // The tool writes far more than a pipe holds; the reader takes one piece and stops.
  const ScratchFolder scratch;
  // The guard bounds the test if the runner leaves the pipe open without reading: the tool would
  // then block until it is killed after 60 seconds.
  const auto tool = scratch.script("ffmpeg", "exec timeout -s KILL 60 head -c 8388608 /dev/zero");
  const auto begun = Clock::now();
  std::size_t read = 0;
  const auto ended = FfmpegRun(tool, {}).to_reader([&](ByteReader& output) {
    std::array<std::uint8_t, 1024> piece;
    // A read error counts as zero bytes and so fails the comparison with 1024 below.
    read = output.read(piece).value_or(0);
  });
  ASSERT_TRUE(ended) << error_text(ended.error());
  EXPECT_EQ(read, 1024u);
  EXPECT_NE(ended->code, 0);  // ended by the closed pipe, not by the guard's kill
  // 128 + SIGKILL is 137, the status `timeout` gives when it had to kill its command.
  EXPECT_NE(ended->code, 128 + SIGKILL);
  EXPECT_LT(Clock::now() - begun, 30s);
}

}  // namespace
}  // namespace dubdesk
