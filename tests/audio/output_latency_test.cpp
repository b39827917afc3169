// The web view's output latency: its stream found among the sound server's playback streams
// by the process that plays it, the process found among this program's children in /proc,
// and the whole measure on the private sound server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "audio/capture_messages.hpp"
#include "audio/fake_audio.hpp"
#include "audio/output_latency.hpp"
#include "audio/pulse/pulse_system.hpp"
#include "audio/pulse_rig.hpp"
#include "core/process/child_process.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::testing {
namespace {

using namespace std::chrono_literals;

PlaybackStream stream(std::optional<long> process, std::string role, std::uint32_t rate,
                      std::uint64_t buffer_usec, std::uint64_t sink_usec, bool corked = false) {
  return {process, std::move(role), rate, corked, buffer_usec, sink_usec};
}

TEST(OutputLatency, TheWebAudioStreamOfAnOwnWebProcessAtTheRateGivesItsLatency) {
  const std::vector<long> web = {310, 420};
  struct Case {
    std::string name;
    std::vector<PlaybackStream> streams;
    std::uint32_t rate;
    std::optional<double> seconds;
  };
  const Case cases[] = {
      {"what the stream and the output hold", {stream(420, "webaudio", 44100, 50000, 12500)},
       44100, 0.0625},
      {"the film's stream of the same process is not the context's",
       {stream(420, "video", 48000, 200000, 9000), stream(420, "webaudio", 48000, 40000, 1000)},
       48000, 0.041},
      {"another rate is another context", {stream(420, "webaudio", 48000, 40000, 1000)}, 44100,
       std::nullopt},
      {"a process that is not ours, whatever it calls itself",
       {stream(77, "webaudio", 44100, 900000, 0)}, 44100, std::nullopt},
      {"a client that gives no process", {stream(std::nullopt, "webaudio", 44100, 1000, 0)},
       44100, std::nullopt},
      {"a corked stream plays nothing", {stream(310, "webaudio", 44100, 1000, 0, true)}, 44100,
       std::nullopt},
      {"the largest of two contexts",
       {stream(310, "webaudio", 44100, 30000, 0), stream(420, "webaudio", 44100, 70000, 5000)},
       44100, 0.075},
      {"an empty stream of a silent context", {stream(310, "webaudio", 44100, 0, 0)}, 44100, 0.0},
      {"no streams at all", {}, 44100, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = web_audio_latency(c.streams, web, c.rate);
    ASSERT_EQ(got.has_value(), c.seconds.has_value()) << c.name;
    if (got) EXPECT_DOUBLE_EQ(*got, *c.seconds) << c.name;
  }
}

TEST(OutputLatency, OwnWebProcessesAreTheChildrenRunningTheWebContent) {
  TempFolder proc;
  const auto process = [&](const std::string& id, const std::string& stat) {
    proc.write(proc / id / "stat", stat);
  };
  process("310", "310 (WebKitWebProces) S 1000 310 310 0 -1 4194560");
  process("311", "311 (WebKitNetworkPr) S 1000 310 310 0 -1 4194560");
  process("312", "312 (WebKitWebProces) S 999 312 312 0 -1 4194560");
  process("420", "420 (WebKitWebProces) R 1000 420 420 0 -1 4194560");
  // A name holding blanks and parentheses ends at the last one.
  process("500", "500 (a (WebKitWebProces) S 1000) S 7 1 1 0");
  process("501", "501 (WebKitWebProces");
  process("self", "310 (WebKitWebProces) S 1000 1 1 0");
  std::filesystem::create_directories(proc / "502");  // ended since the listing: no stat
  EXPECT_EQ(own_web_processes(proc.path(), 1000), (std::vector<long>{310, 420}));
  EXPECT_EQ(own_web_processes(proc.path(), 7), (std::vector<long>{}));
  EXPECT_EQ(own_web_processes(proc / "missing", 1000), (std::vector<long>{}));
}

TEST(OutputLatency, TheCommandAnswersNullWithoutAStreamAndFailsWithTheServer) {
  InvokeHarness harness;
  auto system = std::make_shared<FakeSystem>();
  harness.state().manage(std::shared_ptr<AudioSystem>(system));
  // The fake's streams come from processes that are no children of this one.
  system->spec.playback_streams = {stream(1, "webaudio", 44100, 50000, 0)};
  EXPECT_EQ(reply_json(harness.invoke("audio_output_latency", Json{{"rate", 44100}})),
            parse(R"({"ok":null})"));
  system->spec.list_failure = DeviceError{"server gone"};
  EXPECT_EQ(reply_json(harness.invoke("audio_output_latency", Json{{"rate", 44100}})),
            parse(R"({"err":{"code":"audio.devices","params":{"detail":"server gone"}}})"));
}

// On the private sound server: a raw player started from a file named as the web content
// process plays web audio for this process, and only that one counts.
class PulseOutputLatency : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.ready());
    harness.state().manage(std::shared_ptr<AudioSystem>(std::make_shared<PulseSystem>()));
    std::filesystem::create_symlink("/usr/bin/pacat", folder / "WebKitWebProcess");
  }

  // Plays silence at 44100 Hz with the given role, as `program`'s child when `via` is set.
  Child play(const std::string& role, std::optional<std::filesystem::path> via = std::nullopt) {
    std::vector<std::string> args = {"--playback", "--raw", "--rate=44100", "--channels=2",
                                     "--format=float32le", "--latency-msec=80"};
    if (!role.empty()) args.push_back("--property=media.role=" + role);
    args.push_back("/dev/zero");
    ChildCommand command{folder / "WebKitWebProcess", args};
    if (via) {
      std::string line = "'" + (folder / "WebKitWebProcess").string() + "'";
      for (const auto& a : args) line += " '" + a + "'";
      command = {*via, {"-c", line + " & wait"}};
    }
    auto child = Child::start(command);
    EXPECT_TRUE(child.has_value());
    return std::move(*child);
  }

  // The answer once the server lists a stream, or after the bound.
  Json latency_once_playing(std::uint32_t rate) {
    Json answer;
    wait_for([&] {
      answer = reply_json(harness.invoke("audio_output_latency", Json{{"rate", rate}}));
      return answer.contains("ok") && !answer["ok"].is_null();
    }, 5s);
    return answer;
  }

  PulseRig rig;
  TempFolder folder;
  InvokeHarness harness;
};

TEST_F(PulseOutputLatency, AnOwnWebAudioStreamIsMeasuredAtItsRateOnly) {
  Child player = play("webaudio");
  const Json answer = latency_once_playing(44100);
  ASSERT_TRUE(answer.contains("ok") && answer["ok"].is_number()) << answer;
  // What the player keeps queued; bounded by what a stream may hold at all.
  EXPECT_GT(answer["ok"].get<double>(), 0.0);
  EXPECT_LT(answer["ok"].get<double>(), 2.0);
  EXPECT_EQ(reply_json(harness.invoke("audio_output_latency", Json{{"rate", 48000}})),
            parse(R"({"ok":null})"));
}

TEST_F(PulseOutputLatency, StreamsOfOtherProcessesOrRolesAreNotTheWebViews) {
  // The same player one process further down, and a direct child that plays no web audio.
  Child grandchild = play("webaudio", std::filesystem::path("/bin/sh"));
  Child other = play("");
  const bool listed = wait_for([&] {
    std::FILE* out = ::popen("pactl list short sink-inputs | wc -l", "r");
    int count = 0;
    if (out != nullptr) {
      if (std::fscanf(out, "%d", &count) != 1) count = 0;
      ::pclose(out);
    }
    return count >= 2;
  }, 10s);
  ASSERT_TRUE(listed);
  EXPECT_EQ(reply_json(harness.invoke("audio_output_latency", Json{{"rate", 44100}})),
            parse(R"({"ok":null})"));
}

}  // namespace
}  // namespace dubdesk::testing
