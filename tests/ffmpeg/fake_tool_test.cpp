// The runners against stand-ins for the tool: shell scripts that print, stall, fail and
// flood exactly as each case needs.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "export/rms_noise.hpp"
#include "ffmpeg/probe.hpp"
#include "ffmpeg/run_ffmpeg.hpp"
#include "tool_fixture.hpp"

namespace dubdesk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Counter;
using test::ScratchFolder;

// A runner under test, reduced to its outcome: the error output (or the stats as text) or
// the error.
using Runner = std::function<Result<std::string>(const std::filesystem::path& tool)>;

std::string stats_text(const FfmpegStats& stats) {
  return "lufs=" + (stats.lufs ? std::to_string(*stats.lufs) : std::string("none")) +
         " frames=" + std::to_string(stats.frames) + " dup=" + std::to_string(stats.dup) +
         " drop=" + std::to_string(stats.drop);
}

Result<std::string> as_text(Result<FfmpegStats> stats) {
  if (!stats) return Unexpected(std::move(stats).error());
  return stats_text(*stats);
}

// Every runner that ends with the tool's own result, with the given arguments.
std::vector<std::pair<std::string, Runner>> runners(const Args& args, const Counter& counter) {
  return {
      {"run_ffmpeg", [=](const auto& tool) { return run_ffmpeg(tool, args); }},
      {"cancellable", [=](const auto& tool) {
         return run_ffmpeg_cancellable(tool, args, std::nullopt, counter.ticket());
       }},
      {"progress range", [=](const auto& tool) {
         return as_text(run_ffmpeg_progress(tool, args, ProgressRange{[](double) {}, 0, 1, 1}));
       }},
      {"progress stage", [=](const auto& tool) {
         return as_text(run_ffmpeg_progress(
             tool, args, ProgressStage{[](std::string_view, double) {}, "import", 1},
             counter.ticket()));
       }},
  };
}

bool exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

TEST(FakeTool, PassesTheArgumentsInOrderAndInTheFolder) {
  const ScratchFolder scratch;
  const auto folder = scratch / "work";
  std::filesystem::create_directories(folder);
  const auto tool = scratch.script(
      "ffmpeg", "printf '%s\\n' \"$@\" > '" + (scratch / "args").string() + "'\npwd -P > '" +
                    (scratch / "pwd").string() + "'\nprintf 'said\\n' >&2");
  const Counter counter;
  const Args args = {"-i", "a b.wav", "-f", "null", "-"};
  const std::string here = std::filesystem::current_path().string();
  const std::string given = "-i\na b.wav\n-f\nnull\n-\n";
  struct Case {
    std::string name;
    std::function<Result<std::string>()> run;
    std::string args;
    std::string folder;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"run_ffmpeg", [&] { return run_ffmpeg(tool, args, folder); },
       "-nostdin\n-hide_banner\n" + given, folder.string(), "said\n"},
      {"cancellable", [&] { return run_ffmpeg_cancellable(tool, args, folder, counter.ticket()); },
       "-nostdin\n-hide_banner\n" + given, folder.string(), "said\n"},
      {"cancellable without a ticket",
       [&] { return run_ffmpeg_cancellable(tool, args, std::nullopt, std::nullopt); },
       "-nostdin\n-hide_banner\n" + given, here, "said\n"},
      {"progress",
       [&] { return as_text(run_ffmpeg_progress(tool, args, ProgressRange{[](double) {}, 0, 1, 1})); },
       "-nostdin\n-hide_banner\n-progress\npipe:1\n-nostats\n" + given, here,
       "lufs=none frames=0 dup=0 drop=0"},
      {"decode",
       [&]() -> Result<std::string> {
         auto levels = decode_audio_f32(tool, "/films/a b.mkv");
         if (levels) return "decoded";
         return Unexpected(std::move(levels).error());
       },
       "-nostdin\n-hide_banner\n-loglevel\nerror\n-i\n/films/a b.mkv\n-map\n0:a:0\n-ar\n48000\n"
       "-c:a\npcm_f32le\n-f\nwav\npipe:1\n",
       here, ""},
  };
  for (const Case& c : cases) {
    const auto result = c.run();
    EXPECT_EQ(scratch.read("args"), c.args) << c.name;
    EXPECT_EQ(scratch.read("pwd"), c.folder + "\n") << c.name;
    if (!c.result.empty()) {
      ASSERT_TRUE(result) << c.name << ": " << error_text(result.error());
      EXPECT_EQ(*result, c.result) << c.name;
    }
  }
}

// The probe names the file by a descriptor it holds, so a line feed in the file's name never
// reaches the summary; the tool reads the very file through that name.
TEST(FakeTool, TheProbeHandsTheToolTheFileByItsDescriptor) {
  const ScratchFolder scratch;
  const auto tool = scratch.script(
      "ffmpeg", "printf '%s\\n' \"$@\" > '" + (scratch / "args").string() + "'\ncat \"$6\" > '" +
                    (scratch / "seen").string() + "'");
  const auto film = scratch.write("a\nStream #0:0: Video: h264, 4000x3000, 60 fps.mkv", "film bytes");
  EXPECT_EQ(probe_media(tool, film).error(), error_new(ErrorCode::MediaNoVideo));
  const std::string args = scratch.read("args");
  const std::string before = "-nostdin\n-hide_banner\n-protocol_whitelist\nfile,pipe\n-i\n/proc/" +
                             std::to_string(::getpid()) + "/fd/";
  ASSERT_TRUE(args.starts_with(before)) << args;
  const std::string number = args.substr(before.size());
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
  const std::string tail = "3 \u00B7 4 \u00B7 5 \u00B7 6 \u00B7 7 \u00B7 8 bad \uFFFD byte";
  for (const auto& [name, run] : runners({}, Counter{})) {
    const auto result = run(tool);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), error_new(ErrorCode::FfmpegFailed).with_detail(tail)) << name;
  }
}

TEST(FakeTool, FindsTheLoudnessSummaryPastABadByte) {
  const ScratchFolder scratch;
  const auto tool = scratch.script(
      "ffmpeg", "printf 'junk \\377\\n  Integrated loudness:\\n    I:   -20.5 LUFS\\n' >&2");
  for (const auto& [name, run] : runners({}, Counter{})) {
    const auto result = run(tool);
    ASSERT_TRUE(result) << name << ": " << error_text(result.error());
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
  const AppError spawn = error_new(ErrorCode::FfmpegSpawn).with_detail("No such file or directory");
  for (const auto& [name, run] : runners({}, Counter{})) {
    const auto result = run(missing);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), spawn) << name;
  }
  EXPECT_EQ(probe_media(missing, scratch.write("film.mkv", "x")).error(), spawn);
  EXPECT_EQ(decode_audio_f32(missing, "film.mkv").error(), spawn);
}

TEST(FakeTool, AStaleTicketStartsNothing) {
  const ScratchFolder scratch;
  const auto tool = scratch.script("ffmpeg", "touch '" + (scratch / "ran").string() + "'");
  const Counter counter;
  const JobTicket ticket = counter.ticket();
  counter.bump();
  const auto result = run_ffmpeg_cancellable(tool, {}, std::nullopt, ticket);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), error_new(ErrorCode::Cancelled));
  EXPECT_FALSE(std::filesystem::exists(scratch / "ran"));
}

TEST(FakeTool, CancelKillsAndReapsTheToolAtOnce) {
  struct Case {
    std::string name;
    std::string body;  // the tool writes its pid first, then runs until killed
    std::function<Result<std::string>(const std::filesystem::path&, const JobTicket&)> run;
  };
  const std::vector<Case> cases = {
      {"cancellable", "echo started >&2\nsleep 30",
       [](const auto& tool, const JobTicket& ticket) {
         return run_ffmpeg_cancellable(tool, {}, std::nullopt, ticket);
       }},
      {"progress stage",
       "while :; do echo out_time_us=1000; echo frame=1; sleep 0.01; done",
       [](const auto& tool, const JobTicket& ticket) {
         return as_text(run_ffmpeg_progress(
             tool, {}, ProgressStage{[](std::string_view, double) {}, "import", 10}, ticket));
       }},
  };
  for (const Case& c : cases) {
    const ScratchFolder scratch;
    const auto pid_file = scratch / "pid";
    const auto tool = scratch.script("ffmpeg", "echo $$ > '" + pid_file.string() + ".new'\nmv '" +
                                                   pid_file.string() + ".new' '" +
                                                   pid_file.string() + "'\n" + c.body);
    const Counter counter;
    Clock::time_point bumped;
    std::thread canceller([&] {
      while (!std::filesystem::exists(pid_file)) std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(50ms);
      bumped = Clock::now();
      counter.bump();
    });
    const auto result = c.run(tool, counter.ticket());
    const auto returned = Clock::now();
    canceller.join();
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), error_new(ErrorCode::Cancelled)) << c.name;
    EXPECT_LT(returned - bumped, 200ms) << c.name;
    EXPECT_FALSE(exists(std::stoi(scratch.read("pid")))) << c.name << ": the tool was not reaped";
  }
}

TEST(FakeTool, StageFormCancelsEvenAfterTheToolHasEnded) {
  const ScratchFolder scratch;
  const auto tool = scratch.script("ffmpeg", "echo out_time_us=1000000");
  const Counter counter;
  std::vector<double> reports;
  // The report of the only line cancels the job; the tool then ends normally.
  const auto staged = run_ffmpeg_progress(
      tool, {},
      ProgressStage{[&](std::string_view, double p) {
                      reports.push_back(p);
                      counter.bump();
                    },
                    "subtitles", 2},
      counter.ticket());
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error(), error_new(ErrorCode::Cancelled));
  EXPECT_EQ(reports, std::vector<double>{0.5});
}

TEST(FakeTool, ReadsTheProgressChannel) {
  const ScratchFolder scratch;
  const std::string channel = "frame=5\nout_time_us=5000000\n" + std::string("x=") +
                              std::string(20000, 'y') +
                              "\nout_time_us=20000000\r\nout_time_us=N/A\ndup_frames=1\n"
                              "frame=10\nprogress=end\ndrop_frames=2";  // no final line feed
  scratch.write("channel", channel);
  const auto tool = scratch.script("ffmpeg", "cat '" + (scratch / "channel").string() + "'");

  std::vector<double> ranged;
  const auto range = run_ffmpeg_progress(
      tool, {}, ProgressRange{[&](double p) { ranged.push_back(p); }, 0.2, 0.6, 10});
  ASSERT_TRUE(range) << error_text(range.error());
  EXPECT_EQ(*range, (FfmpegStats{.lufs = std::nullopt, .frames = 10, .dup = 1, .drop = 2}));
  ASSERT_EQ(ranged.size(), 2u);
  EXPECT_DOUBLE_EQ(ranged[0], 0.4);
  EXPECT_DOUBLE_EQ(ranged[1], 0.6);

  std::vector<std::pair<std::string, double>> staged;
  const Counter counter;
  const auto stage = run_ffmpeg_progress(
      tool, {},
      ProgressStage{[&](std::string_view s, double p) { staged.emplace_back(std::string(s), p); },
                    "picture", 10},
      counter.ticket());
  ASSERT_TRUE(stage) << error_text(stage.error());
  EXPECT_EQ(*stage, *range);
  EXPECT_EQ(staged, (std::vector<std::pair<std::string, double>>{{"picture", 0.5}, {"picture", 1.0}}));
}

TEST(FakeTool, KeepsDrainingTheChannelAfterALineThatIsNotText) {
  // Far more than a pipe holds follows the bad line. Should the runner stop reading there
  // and wait, the tool would block on its output until the guard kills it.
  const ScratchFolder scratch;
  const auto tool = scratch.script(
      "ffmpeg",
      "exec timeout -s KILL 10 sh -c \"printf 'frame=3\\nframe=4\\377\\n'; "
      "yes frame=9 | head -n 200000\"");
  const auto begun = Clock::now();
  const auto stats =
      run_ffmpeg_progress(tool, {}, ProgressRange{[](double) {}, 0, 1, 1});
  ASSERT_TRUE(stats) << error_text(stats.error());
  EXPECT_EQ(stats->frames, 3u);
  EXPECT_LT(Clock::now() - begun, 5s);
}

TEST(FakeTool, FloodedStreamsDoNotStallTheRun) {
  // 8 MiB on each stream, interleaved in pieces larger than a pipe holds.
  const ScratchFolder scratch;
  const auto tool = scratch.script(
      "ffmpeg",
      "i=0\nwhile [ $i -lt 64 ]; do head -c 131072 /dev/zero; head -c 131072 /dev/zero >&2; "
      "i=$((i+1)); done\nprintf '\\nframe=4\\n'\nprintf 'done\\n' >&2");
  for (const auto& [name, run] : runners({}, Counter{})) {
    const auto begun = Clock::now();
    const auto result = run(tool);
    ASSERT_TRUE(result) << name << ": " << error_text(result.error());
    if (name.starts_with("progress")) {
      EXPECT_EQ(*result, "lufs=none frames=4 dup=0 drop=0") << name;
    } else {
      EXPECT_EQ(result->size(), 64u * 131072 + 5) << name;
      EXPECT_TRUE(result->ends_with("done\n")) << name;
    }
    EXPECT_LT(Clock::now() - begun, 10s) << name;
  }
}

}  // namespace
}  // namespace dubdesk
