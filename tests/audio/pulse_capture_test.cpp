// The device layer on a real sound server (the private rig): device lists, capture of the
// pipe source's exact samples, a source unloaded while recording, a frozen server.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "audio/capture.hpp"
#include "audio/capture_messages.hpp"
#include "audio/pulse/pulse_system.hpp"
#include "audio/pulse_rig.hpp"
#include "support/json_values.hpp"
#include "support/invoke_harness.hpp"

namespace dubdesk::testing {
namespace {

using namespace std::chrono_literals;

// Never zero, so they stand out from anything else the source might deliver.
std::vector<float> known_samples(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(i % 4093 + 1) / 8192.0f;
  return samples;
}

// The server passes a recording on in whole fragments; silence after the samples pushes
// the last of them through.
std::vector<float> with_tail(std::vector<float> samples) {
  samples.resize(samples.size() + 24000, 0.0f);
  return samples;
}

std::size_t samples_in(const std::vector<CaptureMessage>& messages) {
  std::size_t count = 0;
  for (const auto& m : messages) count += m.samples.size();
  return count;
}

class PulseCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.ready());
    harness.state().manage(std::make_shared<Capture>());
    harness.state().manage(std::shared_ptr<AudioSystem>(std::make_shared<PulseSystem>()));
  }

  // Opens the device and takes its samples, as a page's capture does.
  Reply open(const std::optional<std::string>& device, std::uint64_t channel_id) {
    Json args{{"blocks", {{"__channel__", channel_id}}}};
    if (device) args["device"] = *device;
    Reply opened = harness.invoke("audio_open", args);
    if (opened.kind == Reply::Kind::Ok) {
      harness.invoke("audio_samples", Json{{"epoch", opened.value["epoch"]}, {"seq", ++seq}, {"on", true}});
    }
    return opened;
  }
  // What the capture sent, without its levels.
  template <class Sent>
  static std::vector<CaptureMessage> blocks(const Sent& channel) {
    return of_kind(read_capture_messages(channel->messages()), 1);
  }

  PulseRig rig;
  InvokeHarness harness;
  std::uint64_t seq = 0;
};

TEST_F(PulseCapture, TheListsShowTheChosenDescriptionsAndTheDefaultWithoutMonitors) {
  EXPECT_EQ(harness.invoke("audio_inputs").value,
            parse(R"([{"id":"pulse:rig_pipe","label":"Rig Pipe Microphone","default":true},)"
                  R"({"id":"pulse:rig_sine","label":"Rig Sine Microphone","default":false}])"));
  EXPECT_EQ(harness.invoke("audio_outputs").value,
            parse(R"([{"label":"Rig Speakers","channels":2},{"label":"Rig Surround","channels":6}])"));
  ASSERT_TRUE(rig.pactl("set-default-source rig_sine"));
  EXPECT_EQ(harness.invoke("audio_inputs").value[1]["default"], true);
}

TEST_F(PulseCapture, TheCaptureDeliversThePipeSourcesSamplesExactlyAndInOrder) {
  auto channel = harness.channels.create("main", 1);
  const Reply opened = open(std::nullopt, 1);
  ASSERT_EQ(opened.kind, Reply::Kind::Ok) << reply_json(opened);
  EXPECT_EQ(opened.value["id"], "pulse:rig_pipe");
  EXPECT_EQ(opened.value["label"], "Rig Pipe Microphone");
  // The rig runs PulseAudio itself, which names itself so.
  EXPECT_EQ(opened.value["server"], "PulseAudio");
  EXPECT_EQ(opened.value["channels"], 1);
  EXPECT_EQ(opened.value["rate"], 48000);

  const auto sent = known_samples(48000 * 3 / 2);
  const double before_ms = harness.invoke("audio_clock").value.get<double>();
  ASSERT_TRUE(rig.feed_pipe(with_tail(sent)));
  ASSERT_TRUE(wait_for([&] { return samples_in(read_capture_messages(channel->messages())) >= sent.size(); }, 10s))
      << samples_in(read_capture_messages(channel->messages()));
  harness.invoke("audio_close", Json{{"epoch", opened.value["epoch"]}});

  const auto messages = blocks(channel);
  std::vector<float> received;
  double next_f0 = 0;
  for (const auto& m : messages) {
    EXPECT_EQ(m.epoch, opened.value["epoch"].get<std::uint32_t>());
    // The source lost nothing: its frames follow each other, whatever their stamps do.
    EXPECT_EQ(m.f0, next_f0);
    EXPECT_EQ(m.gap, 0);
    next_f0 = m.f0 + m.frames;
    // Stamped on the audio clock, while the samples were being fed.
    EXPECT_GT(m.host, before_ms - 1000);
    received.insert(received.end(), m.samples.begin(), m.samples.end());
  }
  ASSERT_GE(received.size(), sent.size());
  received.resize(sent.size());
  EXPECT_EQ(received, sent);
}

TEST_F(PulseCapture, UnloadingTheSourceEndsTheCaptureWithTheLossMessage) {
  auto channel = harness.channels.create("main", 1);
  const Reply opened = open("pulse:rig_pipe", 1);
  ASSERT_EQ(opened.kind, Reply::Kind::Ok) << reply_json(opened);
  ASSERT_TRUE(rig.feed_pipe(known_samples(4800 * 3)));
  ASSERT_TRUE(wait_for([&] { return !channel->messages().empty(); }, 10s));
  ASSERT_TRUE(rig.pactl("unload-module module-pipe-source"));
  ASSERT_TRUE(wait_for([&] {
    const auto m = channel->messages();
    return !m.empty() && m.back().size() == 8;
  }, 10s));
  const auto messages = read_capture_messages(channel->messages());
  EXPECT_EQ(messages.back().kind, 2u);
  EXPECT_EQ(messages.back().epoch, opened.value["epoch"].get<std::uint32_t>());
  // Blocks and levels before it, nothing else.
  for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
    EXPECT_TRUE(messages[i].kind == 1 || messages[i].kind == 3) << messages[i].kind;
  }
  // Gone from the lists as well; closing the lost capture answers null.
  EXPECT_EQ(harness.invoke("audio_inputs").value.size(), 1u);
  EXPECT_EQ(reply_json(harness.invoke("audio_close", Json{{"epoch", opened.value["epoch"]}})),
            parse(R"({"ok":null})"));
}

TEST_F(PulseCapture, AFrozenServerIsAnsweredWithinTheBoundAndTheNextOpenWorks) {
  auto channel = harness.channels.create("main", 1);
  ASSERT_EQ(::kill(rig.daemon(), SIGSTOP), 0);
  const auto started = std::chrono::steady_clock::now();
  const Reply frozen = open("pulse:rig_pipe", 1);
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(::kill(rig.daemon(), SIGCONT), 0);
  ASSERT_EQ(frozen.kind, Reply::Kind::Err);
  EXPECT_EQ(frozen.value["code"], "audio.micUnavailable");
  EXPECT_NE(frozen.value["params"]["detail"].get<std::string>().find("did not answer"),
            std::string::npos);
  // The layer's bound is 3 s; the rest is slack for a loaded machine. Without the bound the
  // open would wait for as long as the server stays frozen.
  EXPECT_LT(waited, 20s);

  const Reply thawed = open("pulse:rig_pipe", 1);
  ASSERT_EQ(thawed.kind, Reply::Kind::Ok) << reply_json(thawed);
  ASSERT_TRUE(rig.feed_pipe(with_tail(known_samples(4800))));
  EXPECT_TRUE(wait_for([&] { return samples_in(read_capture_messages(channel->messages())) >= 4800; }, 10s))
      << samples_in(read_capture_messages(channel->messages()));
  harness.invoke("audio_close", Json{{"epoch", thawed.value["epoch"]}});
}

}  // namespace
}  // namespace dubdesk::testing
