// The output's commands over the scripted device layer: opening with its answer and
// refusals, a play of a project's take and beeps landing on the frames its answer names,
// refused clips, edits by token, and a closed output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio/capture_messages.hpp"
#include "audio/fake_audio.hpp"
#include "audio/capture.hpp"
#include "audio/output.hpp"
#include "audio/stream_clocks.hpp"
#include "audio_file/wav24.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "support/media_files.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::testing {
namespace {

class OutputCommands : public ::testing::Test {
 protected:
  explicit OutputCommands(std::optional<Result<std::filesystem::path>> ffmpeg = {}) {
    write_project_record(temp.path(), "film-1");
    harness.state().manage(folder_studio(temp.path(), std::move(ffmpeg)));
    harness.state().manage(std::make_shared<Output>());
    harness.state().manage(std::shared_ptr<AudioSystem>(system));
    system->spec.outputs = {speakers, surround};
    harness.channels.create("main", 3);
  }

  Reply open(Json args) {
    args["events"] = {{"__channel__", 3}};
    return harness.invoke("output_open", args);
  }

  // A mono 24-bit take of `frames` frames of `level` in the project.
  void write_take(const std::string& name, std::size_t frames, float level) {
    std::filesystem::create_directories(temp / "library" / "film-1" / "takes");
    std::ofstream(temp / "library" / "film-1" / "takes" / name, std::ios::binary)
        << encode_wav24(std::vector<float>(frames, level), 48000);
  }

  TempFolder temp;
  InvokeHarness harness;
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  std::shared_ptr<FakeDevice> speakers = std::make_shared<FakeDevice>(FakeDeviceSpec{
      "fake:speakers", "Desk Speakers", tl::unexpected(DeviceError{"no input"}),
      DeviceConfig{2, 48000, SampleFormat::F32}});
  std::shared_ptr<FakeDevice> surround = std::make_shared<FakeDevice>(FakeDeviceSpec{
      "fake:surround", "Surround", tl::unexpected(DeviceError{"no input"}),
      DeviceConfig{6, 48000, SampleFormat::F32}});
};

TEST_F(OutputCommands, OpensTheNamedOutputOrTheFirstAndRefusesWhatCannotBe) {
  const Reply first = open(Json::object());
  ASSERT_EQ(first.kind, Reply::Kind::Ok) << reply_json(first);
  EXPECT_EQ(first.value["rate"], 48000);
  EXPECT_EQ(first.value["channels"], 2);
  EXPECT_EQ(first.value["bufferMs"], 400);
  ASSERT_TRUE(speakers->output());
  const Reply second = open(Json{{"device", "Surround"}, {"pair", 2}});
  ASSERT_EQ(second.kind, Reply::Kind::Ok) << reply_json(second);
  EXPECT_EQ(second.value["channels"], 6);
  EXPECT_GT(second.value["epoch"].get<std::uint32_t>(), first.value["epoch"].get<std::uint32_t>());
  // The first output closed when the second opened.
  EXPECT_TRUE(speakers->output()->closed());

  struct Case {
    Json args;
    const char* code;
  };
  const Case refused[] = {
      {Json{{"device", "Nowhere"}}, "audio.streamStart"},
      {Json{{"device", "Desk Speakers"}, {"pair", 1}}, "request.invalid"},
  };
  for (const Case& c : refused) {
    const Reply reply = open(c.args);
    ASSERT_EQ(reply.kind, Reply::Kind::Err) << c.args.dump();
    EXPECT_EQ(reply.value["code"], c.code) << c.args.dump();
  }
}

TEST_F(OutputCommands, APlayedTakeAndBeepLandWhereTheAnswerSays) {
  write_take("line-1.wav", 480, 0.5f);
  const Reply opened = open(Json::object());
  ASSERT_EQ(opened.kind, Reply::Kind::Ok) << reply_json(opened);
  auto output = speakers->output();
  const std::size_t writes = output->writes();
  const Reply played = harness.invoke(
      "output_play",
      Json{{"epoch", opened.value["epoch"]},
           {"id", "film-1"},
           {"from", 10.0},
           {"clips", Json::array({{{"key", "t1"}, {"file", "takes/line-1.wav"}, {"at", 10.1}}})},
           {"beeps", Json::array({{{"at", 10.2}, {"frequency", 1500}}})}});
  ASSERT_EQ(played.kind, Reply::Kind::Ok) << reply_json(played);
  const auto frame = static_cast<std::uint64_t>(played.value["frame"].get<double>());
  // The host time is the fake's clock's for that frame.
  EXPECT_NEAR(played.value["host"].get<double>() * 1e6, output->base_ns + frame * 1e9 / 48000, 1e3);
  ASSERT_TRUE(output->wait_covered(writes, frame + 9600 + 3360));
  // A write of silence from just after the open may count before the play's own, which
  // then replaces it: wait for the play's frames at the take's start and the beep's crest.
  const float half = static_cast<float>(0.5 * std::sqrt(0.5));
  EXPECT_TRUE(wait_for([&] {
    return std::abs(output->frames(frame + 4800, 1)[0] - half) < 1e-6 &&
           std::abs(output->frames(frame + 9600 + 8, 1)[0] - 0.22 * 8 / 144) < 1e-6;
  }));
  const auto take = output->frames(frame + 4800 - 1, 482);
  // The mono take, at 0 dB in the middle: -3 dB on each side, from its frame on.
  EXPECT_EQ(take[0], 0.0f);
  EXPECT_NEAR(take[2], half, 1e-6);
  EXPECT_NEAR(take[3], half, 1e-6);
  EXPECT_NEAR(take[2 * 480], half, 1e-6);
  EXPECT_EQ(take[2 * 481], 0.0f);
  // The beep: 0 at its frame, sounding on a crest of its 1500 Hz tone 8 frames after the
  // start of its 3 ms rise.
  const auto beep = output->frames(frame + 9600, 200);
  EXPECT_EQ(beep[0], 0.0f);
  EXPECT_NEAR(beep[2 * 8], 0.22 * 8 / 144, 1e-6);
}

// The page's own samples (the sound test's probe, its tones): no project needed, each
// sample on the frame after the one before, panned as asked.
TEST_F(OutputCommands, SamplesThePageSendsPlayOnTheirFrames) {
  const Reply opened = open(Json::object());
  ASSERT_EQ(opened.kind, Reply::Kind::Ok) << reply_json(opened);
  auto output = speakers->output();
  const std::size_t writes = output->writes();
  // 0.5, -0.25, 1, 0 as little-endian floats, hard left.
  const Reply played = harness.invoke(
      "output_play",
      Json{{"epoch", opened.value["epoch"]},
           {"from", 0.0},
           {"clips", Json::array({{{"key", "probe"}, {"pcm", "AAAAPwAAgL4AAIA/AAAAAA=="},
                                    {"at", 0.1}, {"pan", -1}}})}});
  ASSERT_EQ(played.kind, Reply::Kind::Ok) << reply_json(played);
  const auto frame = static_cast<std::uint64_t>(played.value["frame"].get<double>());
  ASSERT_TRUE(output->wait_covered(writes, frame + 4800 + 8));
  EXPECT_TRUE(wait_for([&] { return output->frames(frame + 4800, 1)[0] != 0.0f; }));
  const auto heard = output->frames(frame + 4799, 6);
  const std::vector<float> left{heard[0], heard[2], heard[4], heard[6], heard[8], heard[10]};
  const std::vector<float> right{heard[1], heard[3], heard[5], heard[7], heard[9], heard[11]};
  EXPECT_EQ(left, (std::vector<float>{0.0f, 0.5f, -0.25f, 1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(right, std::vector<float>(6, 0.0f));
}

TEST_F(OutputCommands, RefusesClipsItCannotPlayAndKeepsNoPartOfThePlay) {
  write_take("line-1.wav", 480, 0.5f);
  std::ofstream(temp / "outside.wav", std::ios::binary) << encode_wav24(std::vector<float>(48, 1.0f), 48000);
  std::ofstream(temp / "library" / "film-1" / "takes" / "odd.wav", std::ios::binary)
      << encode_wav24(std::vector<float>(48, 1.0f), 44100);
  const Reply opened = open(Json::object());
  ASSERT_EQ(opened.kind, Reply::Kind::Ok);
  struct Case {
    Json clip;
    const char* code;
  };
  const Case cases[] = {
      {{{"file", "../../outside.wav"}, {"at", 1}}, "project.fileMissing"},
      {{{"file", "takes/none.wav"}, {"at", 1}}, "project.fileMissing"},
      {{{"file", "takes/odd.wav"}, {"at", 1}}, "request.invalid"},
      {{{"file", "takes/line-1.wav"}}, "request.invalid"},
      {{{"file", "takes/line-1.wav"}, {"at", 1}, {"fadeIn", -1}}, "request.invalid"},
      {{{"at", 1}}, "request.invalid"},
      {{{"pcm", "AAAAPw=="}}, "request.invalid"},      // no film time
      {{{"pcm", "AAAAPwAAwH8="}, {"at", 1}}, "request.invalid"},  // a NaN
      {{{"pcm", "YWJj"}, {"at", 1}}, "request.invalid"},          // 3 bytes
      {{{"pcm", "AAAA*w=="}, {"at", 1}}, "request.invalid"},      // not base64
  };
  for (const Case& c : cases) {
    const Reply played = harness.invoke(
        "output_play", Json{{"epoch", opened.value["epoch"]}, {"id", "film-1"}, {"from", 0.0},
                            {"clips", Json::array({c.clip})}});
    ASSERT_EQ(played.kind, Reply::Kind::Err) << c.clip.dump();
    EXPECT_EQ(played.value["code"], c.code) << c.clip.dump();
  }
  const Reply beep = harness.invoke(
      "output_play", Json{{"epoch", opened.value["epoch"]}, {"from", 0.0},
                          {"beeps", Json::array({{{"at", 1}, {"frequency", 30000}}})}});
  EXPECT_EQ(beep.value["code"], "request.invalid");
}

TEST_F(OutputCommands, EditsGoToTheCurrentPlayAndAClosedOutputPlaysNoMore) {
  write_take("line-1.wav", 48000, 0.5f);
  const Reply opened = open(Json::object());
  ASSERT_EQ(opened.kind, Reply::Kind::Ok);
  const Json epoch = opened.value["epoch"];
  const Reply played = harness.invoke(
      "output_play",
      Json{{"epoch", epoch}, {"id", "film-1"}, {"from", 0.0},
           {"clips", Json::array({{{"key", "t1"}, {"file", "takes/line-1.wav"}, {"at", 0}}})}});
  ASSERT_EQ(played.kind, Reply::Kind::Ok) << reply_json(played);
  const Json token = played.value["token"];
  auto output = speakers->output();
  EXPECT_EQ(harness.invoke("output_edit", Json{{"token", token}, {"gains", {{"t1", -6.0206}}}}).value, true);
  const auto frame = static_cast<std::uint64_t>(played.value["frame"].get<double>());
  // Nothing is read from the double, so the whole play is still ahead: a block the engine
  // had rendered before the edit may land first, and the edit's rewrite then replaces it.
  const double halved = 0.25 * std::sqrt(0.5);
  EXPECT_TRUE(wait_for([&] { return std::abs(output->frames(frame + 18000, 1)[0] - halved) < 1e-5; }))
      << output->frames(frame + 18000, 1)[0];
  EXPECT_EQ(harness.invoke("output_edit", Json{{"token", token.get<int>() + 1}, {"remove", {"t1"}}}).value,
            false);
  EXPECT_EQ(harness.invoke("output_edit", Json{{"token", token}, {"remove", "t1"}}).value["code"],
            "request.invalid");
  EXPECT_EQ(reply_json(harness.invoke("output_stop", Json{{"token", token}})), parse(R"({"ok":null})"));
  // The stop writes silence over the play ahead of the read position.
  ASSERT_TRUE(wait_for([&] { return output->frames(frame + 18000, 1)[0] == 0.0f; }));
  EXPECT_EQ(reply_json(harness.invoke("output_close", Json{{"epoch", epoch}})), parse(R"({"ok":null})"));
  EXPECT_TRUE(output->closed());
  const Reply after = harness.invoke("output_play", Json{{"epoch", epoch}, {"from", 0.0}});
  EXPECT_EQ(after.value["code"], "audio.streamStopped");
}

// The clocks fit a rate of their own only while the input and the output run on different
// device clocks: a card's own input and output share one; a device whose clock is not
// known is taken to share.
TEST_F(OutputCommands, RatesAreFittedOnlyWhileInputAndOutputRunOnDifferentClocks) {
  harness.state().manage(std::make_shared<Capture>());
  harness.state().manage(std::make_shared<StreamClocks>());
  auto output_on = [](const char* id, const char* label, std::optional<std::string> clock) {
    return std::make_shared<FakeDevice>(FakeDeviceSpec{
        id, label, tl::unexpected(DeviceError{"no input"}), DeviceConfig{2, 48000, SampleFormat::F32},
        std::nullopt, std::nullopt, std::move(clock)});
  };
  auto mic = std::make_shared<FakeDevice>(FakeDeviceSpec{
      "fake:mic", "Card Microphone", DeviceConfig{1, 48000, SampleFormat::F32},
      tl::unexpected(DeviceError{"not an output device"}), std::nullopt, std::nullopt, "card:1"});
  system->spec.inputs = {mic};
  system->spec.outputs = {output_on("fake:card", "Card Speakers", "card:1"),
                          output_on("fake:usb", "USB Speakers", "card:2"),
                          output_on("fake:unknown", "Unknown Speakers", std::nullopt)};
  harness.channels.create("main", 4);
  const Reply captured =
      harness.invoke("audio_open", Json{{"device", "fake:mic"}, {"blocks", {{"__channel__", 4}}}});
  ASSERT_EQ(captured.kind, Reply::Kind::Ok) << reply_json(captured);
  auto stream = mic->wait_started();
  ASSERT_TRUE(stream);
  EXPECT_FALSE(stream->own_rate()) << "no output open";
  auto engine_own_rate = [&] {
    auto open = harness.state().get<Output>()->open.lock();
    return open && **open && (**open)->settings().own_rate();
  };
  struct Case {
    const char* output;
    bool separate;
  };
  for (const Case& c : {Case{"Card Speakers", false}, Case{"USB Speakers", true},
                        Case{"Unknown Speakers", false}, Case{"USB Speakers", true}}) {
    const Reply opened = open(Json{{"device", c.output}});
    ASSERT_EQ(opened.kind, Reply::Kind::Ok) << reply_json(opened);
    EXPECT_EQ(stream->own_rate(), c.separate) << c.output;
    EXPECT_EQ(engine_own_rate(), c.separate) << c.output;
  }
  // Either side closing ends it.
  harness.invoke("audio_close", Json{{"epoch", captured.value["epoch"]}});
  EXPECT_FALSE(engine_own_rate()) << "no input open";
}

// With the real tool, for the film's bed.
class OutputBed : public OutputCommands {
 protected:
  OutputBed() : OutputCommands(Result<std::filesystem::path>(test::real_ffmpeg())) {}

  // A 70 s film, silent but for 5 ms clicks of 2 kHz on the left at 10 s and at 66 s.
  bool make_clicks_film() {
    const auto tool = test::real_ffmpeg();
    return !tool.empty() &&
           FfmpegRun(tool, {"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=25:d=70", "-f", "lavfi",
                            "-i",
                            "aevalsrc=0.5*sin(2*PI*2000*t)*(between(t\\,10\\,10.005)+"
                            "between(t\\,66\\,66.005))|0:s=48000:d=70",
                            "-c:v", "libx264", "-c:a", "aac", "-b:a", "256k", "-shortest",
                            (temp / "library" / "film-1" / "picture.mp4").string()})
               .run()
               .has_value();
  }
};

// Reads the fake device on up to output frame `until` at the rate a device reads, in steps of
// 200 ms, each once written ahead: a play's long sound is fed on in pieces as it plays, which
// a device read faster than the film runs would outrun.
bool play_at_film_rate(FakeOutput& output, std::uint64_t until) {
  auto next = std::chrono::steady_clock::now();
  while (output.read() < until) {
    next += std::chrono::milliseconds(200);
    std::this_thread::sleep_until(next);
    output.advance(9600);
    if (!output.wait_written(output.read() + 19200)) return false;
  }
  return true;
}

// The first frame of the left channel above the threshold, or -1.
long first_left_above(const std::vector<float>& frames, float threshold) {
  for (std::size_t i = 0; i < frames.size(); i += 2) {
    if (std::abs(frames[i]) > threshold) return static_cast<long>(i / 2);
  }
  return -1;
}

// A bed span longer than the minute one decode gives plays whole: its later minutes are
// decoded while the first plays.
TEST_F(OutputBed, ABedSpanLongerThanAMinutePlaysWhole) {
  ASSERT_TRUE(make_clicks_film());
  const Reply opened = open(Json::object());
  ASSERT_EQ(opened.kind, Reply::Kind::Ok) << reply_json(opened);
  auto output = speakers->output();
  const Reply played = harness.invoke(
      "output_play", Json{{"epoch", opened.value["epoch"]}, {"id", "film-1"}, {"from", 5.0},
                          {"until", 70.0}, {"clips", Json::array({{{"key", "bed"}, {"bed", true}}})}});
  ASSERT_EQ(played.kind, Reply::Kind::Ok) << reply_json(played);
  const auto frame = static_cast<std::uint64_t>(played.value["frame"].get<double>());
  // The film plays up to just before its second click: that frame is written, not read.
  ASSERT_TRUE(play_at_film_rate(*output, frame + 61 * 48000 - 14400));
  // Each click within a few samples of its frame (the coder smears it).
  for (const std::uint64_t film : {10, 66}) {
    const std::uint64_t at = frame + (film - 5) * 48000;
    long found = -1;
    EXPECT_TRUE(wait_for([&] {
      found = first_left_above(output->frames(at - 2400, 4800), 0.05f);
      return found >= 0;
    }, std::chrono::seconds(30))) << "the click at " << film << " s";
    EXPECT_NEAR(found, 2400, 4) << "the click at " << film << " s";
  }
}

// A bed added to a play by an edit plays from where the film is, and on to the span's end
// past its first minute: started at 62 s, the play holds the click at 66 s; started at 5 s,
// both clicks, the second from a piece fed on.
TEST_F(OutputBed, ABedAddedByAnEditPlaysFromWhereTheFilmIs) {
  ASSERT_TRUE(make_clicks_film());
  const Reply opened = open(Json::object());
  ASSERT_EQ(opened.kind, Reply::Kind::Ok) << reply_json(opened);
  struct Case {
    double from;
    std::vector<std::uint64_t> clicks;  // film seconds
  };
  for (const Case& c : {Case{62.0, {66}}, Case{5.0, {10, 66}}}) {
    SCOPED_TRACE(c.from);
    auto output = speakers->output();
    const Reply played = harness.invoke(
        "output_play", Json{{"epoch", opened.value["epoch"]}, {"id", "film-1"}, {"from", c.from},
                            {"until", 70.0}});
    ASSERT_EQ(played.kind, Reply::Kind::Ok) << reply_json(played);
    const Reply edited = harness.invoke(
        "output_edit", Json{{"token", played.value["token"]}, {"id", "film-1"},
                            {"add", Json::array({{{"key", "bed"}, {"bed", true}}})}});
    ASSERT_EQ(edited.value, true) << reply_json(edited);
    const auto frame = static_cast<std::uint64_t>(played.value["frame"].get<double>());
    const auto from = static_cast<std::uint64_t>(c.from);
    // The film plays up to just before its last click: that frame is written, not read.
    ASSERT_TRUE(play_at_film_rate(*output, frame + (c.clicks.back() - from) * 48000 - 14400));
    for (const std::uint64_t film : c.clicks) {
      const std::uint64_t at = frame + (film - from) * 48000;
      long found = -1;
      EXPECT_TRUE(wait_for([&] {
        found = first_left_above(output->frames(at - 2400, 4800), 0.05f);
        return found >= 0;
      }, std::chrono::seconds(30))) << "the click at " << film << " s";
      EXPECT_NEAR(found, 2400, 4) << "the click at " << film << " s";
    }
  }
}

// A long file of the project (the master) plays from the play's start on, decoded a piece at
// a time as it plays, past the piece the play decodes before it answers; a name outside the
// project plays nothing.
TEST_F(OutputBed, ALongFilePlaysFromThePlaysStartPastItsFirstPiece) {
  const auto tool = test::real_ffmpeg();
  ASSERT_FALSE(tool.empty());
  std::filesystem::create_directories(temp / "library" / "film-1" / "master");
  ASSERT_TRUE(FfmpegRun(tool, {"-f", "lavfi", "-i",
                               "aevalsrc=0.5*sin(2*PI*2000*t)*(between(t\\,3\\,3.005)+"
                               "between(t\\,12\\,12.005))|0:s=48000:d=15",
                               "-c:a", "pcm_s24le", (temp / "library" / "film-1" / "master" / "m.wav").string()})
                  .run());
  const Reply opened = open(Json::object());
  ASSERT_EQ(opened.kind, Reply::Kind::Ok) << reply_json(opened);
  for (const char* outside : {"../film-1/master/m.wav", "/etc/hostname", "master/none.wav"}) {
    const Reply refused = harness.invoke(
        "output_play", Json{{"epoch", opened.value["epoch"]}, {"id", "film-1"}, {"from", 1.0}, {"until", 15.0},
                            {"clips", Json::array({{{"key", "m"}, {"at", 0}, {"long", outside}}})}});
    EXPECT_EQ(refused.kind, Reply::Kind::Err) << outside;
  }
  auto output = speakers->output();
  const Reply played = harness.invoke(
      "output_play", Json{{"epoch", opened.value["epoch"]}, {"id", "film-1"}, {"from", 1.0}, {"until", 15.0},
                          {"clips", Json::array({{{"key", "m"}, {"at", 0}, {"long", "master/m.wav"}}})}});
  ASSERT_EQ(played.kind, Reply::Kind::Ok) << reply_json(played);
  const auto frame = static_cast<std::uint64_t>(played.value["frame"].get<double>());
  ASSERT_TRUE(play_at_film_rate(*output, frame + 11 * 48000 + 4800));
  for (const std::uint64_t film : {3, 12}) {
    const std::uint64_t at = frame + (film - 1) * 48000;
    long found = -1;
    EXPECT_TRUE(wait_for([&] {
      found = first_left_above(output->frames(at - 2400, 4800), 0.05f);
      return found >= 0;
    }, std::chrono::seconds(30))) << "the click at " << film << " s";
    EXPECT_NEAR(found, 2400, 1) << "the click at " << film << " s";
  }
}

// A cued span of the bed is what a play of it plays, decoded before the play was asked
// for: with the film gone since, the cued span still plays its click on its frame, and a
// span outside it cannot be decoded.
TEST_F(OutputBed, APlayOfACuedBedPlaysWhatTheCueDecoded) {
  const auto tool = test::real_ffmpeg();
  ASSERT_FALSE(tool.empty());
  const auto film = temp / "library" / "film-1" / "picture.mp4";
  ASSERT_TRUE(FfmpegRun(tool, {"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=25:d=20", "-f", "lavfi",
                               "-i", "aevalsrc=0.5*sin(2*PI*2000*t)*between(t\\,10\\,10.005)|0:s=48000:d=20",
                               "-c:v", "libx264", "-c:a", "aac", "-b:a", "256k", "-shortest",
                               film.string()})
                  .run());
  const Reply opened = open(Json::object());
  ASSERT_EQ(opened.kind, Reply::Kind::Ok) << reply_json(opened);
  const Reply cued = harness.invoke("output_cue", Json{{"id", "film-1"}, {"from", 8.0}, {"until", 14.0}});
  ASSERT_EQ(cued.kind, Reply::Kind::Ok) << reply_json(cued);
  EXPECT_EQ(cued.value, 6 * 48000);
  std::filesystem::remove(film);
  const Json bed = Json::array({{{"key", "bed"}, {"bed", true}}});
  const Reply outside = harness.invoke(
      "output_play", Json{{"epoch", opened.value["epoch"]}, {"id", "film-1"}, {"from", 2.0}, {"until", 6.0}, {"clips", bed}});
  EXPECT_EQ(outside.kind, Reply::Kind::Err) << reply_json(outside);
  const Reply played = harness.invoke(
      "output_play", Json{{"epoch", opened.value["epoch"]}, {"id", "film-1"}, {"from", 9.0}, {"until", 14.0}, {"clips", bed}});
  ASSERT_EQ(played.kind, Reply::Kind::Ok) << reply_json(played);
  auto output = speakers->output();
  const auto frame = static_cast<std::uint64_t>(played.value["frame"].get<double>());
  const std::uint64_t at = frame + 48000;
  ASSERT_TRUE(play_at_film_rate(*output, at + 4800));
  long found = -1;
  EXPECT_TRUE(wait_for([&] {
    found = first_left_above(output->frames(at - 2400, 4800), 0.05f);
    return found >= 0;
  }, std::chrono::seconds(30)));
  EXPECT_NEAR(found, 2400, 4);
}

// A bed with a shape plays as bed_audio shapes it, in its first minute and in the pieces fed
// on after it: here the separated music and effects in place of the film's sound.
TEST_F(OutputBed, AShapedBedPlaysTheStemsBlendPastItsFirstMinute) {
  const auto tool = test::real_ffmpeg();
  ASSERT_FALSE(tool.empty());
  const auto project = temp / "library" / "film-1";
  make_offset_film(tool, project / "picture.mp4", 62, 0);
  for (const auto& [name, hz] : {std::pair{"music", 220}, {"effects", 3000}, {"voice", 1000}}) {
    make_stem(tool, project / "stems" / (std::string("original-") + name + ".flac"), 62, hz);
  }
  const Json shape = {{"sep", {{"weight", Json::array({Json::array({0, 1.0})})}, {"music", 1.0}, {"effects", 0.5}}}};
  const Reply opened = open(Json::object());
  ASSERT_EQ(opened.kind, Reply::Kind::Ok) << reply_json(opened);
  const Json epoch = opened.value["epoch"];
  // A shape bed_audio would refuse is refused with the clip.
  const Json bad = {{"sep", {{"weight", Json::array({Json::array({0, 2.0})})}, {"music", 1.0}, {"effects", 1.0}}}};
  for (const Json& refused : {bad, Json("stems")}) {
    const Reply reply = harness.invoke(
        "output_play", Json{{"epoch", epoch}, {"id", "film-1"}, {"from", 0.0},
                            {"clips", Json::array({{{"key", "bed"}, {"bed", true}, {"shape", refused}}})}});
    ASSERT_EQ(reply.kind, Reply::Kind::Err) << refused.dump();
    EXPECT_EQ(reply.value["code"], "request.invalid") << refused.dump();
  }
  auto output = speakers->output();
  const Reply played = harness.invoke(
      "output_play", Json{{"epoch", epoch}, {"id", "film-1"}, {"from", 0.0}, {"until", 62.0},
                          {"clips", Json::array({{{"key", "bed"}, {"bed", true}, {"shape", shape}}})}});
  ASSERT_EQ(played.kind, Reply::Kind::Ok) << reply_json(played);
  const auto frame = static_cast<std::uint64_t>(played.value["frame"].get<double>());
  // Up to just before the last span checked: its frames are written, not read, so a piece
  // fed on late still lands on them.
  ASSERT_TRUE(play_at_film_rate(*output, frame + 61 * 48000 - 14400));
  auto bed = [&](std::int64_t from, const Json& with) {
    const Reply reply = harness.invoke("bed_audio", Json{{"id", "film-1"}, {"from", from}, {"len", 4800},
                                                         {"layout", "stereo"}, {"shape", with}});
    EXPECT_EQ(reply.kind, Reply::Kind::Raw) << reply_json(reply).dump();
    std::vector<float> samples(reply.bytes.size() / 4);
    std::memcpy(samples.data(), reply.bytes.data(), samples.size() * 4);
    return samples;
  };
  for (const std::int64_t at : {2 * 48000, 61 * 48000}) {
    SCOPED_TRACE(at);
    const std::vector<float> blend = bed(at, shape);
    const std::vector<float> film = bed(at, nullptr);
    ASSERT_EQ(blend.size(), 9600u);
    std::vector<float> heard;
    EXPECT_TRUE(wait_for([&] {
      heard = output->frames(frame + static_cast<std::uint64_t>(at), 4800);
      return std::abs(heard[2 * 100] - blend[2 * 100]) < 1e-6;
    }, std::chrono::seconds(30)));
    double off_blend = 0;
    double off_film = 0;
    for (std::size_t i = 0; i < blend.size(); ++i) {
      off_blend = std::max(off_blend, double(std::abs(heard[i] - blend[i])));
      off_film = std::max(off_film, double(std::abs(heard[i] - film[i])));
    }
    EXPECT_LT(off_blend, 1e-6);
    EXPECT_GT(off_film, 0.1);
  }
}

}  // namespace
}  // namespace dubdesk::testing
