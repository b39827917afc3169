// The measurement of a picked film's audio tracks: the excerpt plan, the real tool's
// loudness through the dispatcher, the speech figures with a recogniser double, a failing
// track and a cancel.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/job/job_kinds.hpp"
#include "core/json/reader.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/filter_forms.hpp"
#include "ffmpeg/loudness.hpp"
#include "ffmpeg/loudness.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "import/commands.hpp"
#include "import/pick_video.hpp"
#include "import/track_measurement.hpp"
#include "library/studio.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScratchFolder;
using testing::InvokeHarness;
using testing::reply_json;

// Each excerpt is a third of the film, at most 30 s long, and the starts are 0.3, 0.5 and 0.7 of
// what is left. For 600 s that is 570 x 0.3 = 171, then 285 and 399. For 45 s it is 30 x 0.3 = 9,
// then 15 and 21, so excerpts of short films overlap but still end inside the film.
TEST(TrackMeasurement, ExcerptPlanAndArguments) {
  struct Case {
    double duration;
    ExcerptPlan plan;
  };
  for (const Case& c : std::vector<Case>{{600, {30, {171, 285, 399}}},
                                         {45, {15, {9, 15, 21}}},
                                         {3, {1, {0.6, 1.0, 1.4}}}}) {
    const ExcerptPlan plan = excerpt_plan(c.duration);
    EXPECT_DOUBLE_EQ(plan.length, c.plan.length) << c.duration;
    // Products such as 2 x 0.3 have no exact binary form, so the starts are compared with a small
    // margin.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(plan.starts[k], c.plan.starts[k], 1e-9) << c.duration;
  }
  // The file is opened three times, each with its own seek, and the pieces are joined into one
  // stream. The track number counts from zero among the audio streams, so 1 is the second track.
  // The meter stands before the change to mono 16 kHz, so loudness is taken from the track's own
  // channels and rate.
  EXPECT_EQ(track_excerpt_args("/f.mkv", excerpt_plan(600), 1),
            (Args{"-ss", "171.000", "-t", "30.000", "-i", "/f.mkv", "-ss", "285.000", "-t",
                  "30.000", "-i", "/f.mkv", "-ss", "399.000", "-t", "30.000", "-i", "/f.mkv",
                  "-filter_complex",
                  "[0:a:1][1:a:1][2:a:1]concat=n=3:v=0:a=1," + loudness_meter_filter().text() +
                      ",aformat=sample_fmts=flt:channel_layouts=mono,aresample=16000",
                  "-f", "f32le", "pipe:1"}));
}

// Tests call start() once with a tool and then put a film into the shared state with pick(),
// without a dialog or a probe.
class TrackFixture : public ::testing::Test {
 protected:
  void start(const fs::path& tool) {
    install_import(table_);
    studio_ = testing::folder_studio(scratch_.path(), Result<fs::path>(tool));
    harness_.state().manage(studio_);
    harness_.state().manage(picked_);
    harness_.state().manage(jobs_);
    harness_.state().manage(automation_);
  }
  void pick(std::shared_ptr<PickedFilm> film) { *picked_->pick.lock().value() = std::move(film); }
  // Every event is checked for its fixed fields here, so the tests only have to compare the
  // sequence of "done" values.
  std::vector<Json> track_events() {
    std::vector<Json> done;
    for (const auto& event : harness_.emitter.events()) {
      EXPECT_EQ(event.name, "job");
      EXPECT_EQ(event.payload["project"], "");
      EXPECT_EQ(event.payload["kind"], "import");
      EXPECT_EQ(event.payload["stage"], "tracks");
      done.push_back(event.payload["done"]);
    }
    return done;
  }

  ScratchFolder scratch_;
  std::shared_ptr<Studio> studio_;
  std::shared_ptr<PickedVideo> picked_ = std::make_shared<PickedVideo>();
  std::shared_ptr<JobKinds> jobs_ = std::make_shared<JobKinds>();
  // This initializer reads scratch_, which works because members are initialised in the order they
  // are declared. The scratch folder has no models in it.
  std::shared_ptr<Auto> automation_ =
      std::make_shared<Auto>(scratch_ / "models", scratch_ / "settings.json", scratch_ / "models");
  CommandTable table_;
  InvokeHarness harness_{&table_};
};

// Without a recogniser the loudness is still measured, while speech, language and confidence stay
// null.
TEST_F(TrackFixture, RealTracksAreMeteredThroughTheCommand) {
  const fs::path tool = test::real_ffmpeg();
  ASSERT_FALSE(tool.empty());
  start(tool);
  const fs::path film = scratch_ / "two.mkv";
  ASSERT_TRUE(FfmpegRun(tool, {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=3",
                                "-f", "lavfi", "-i", "sine=frequency=500:duration=3",
                                "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "3",
                                "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264",
                                "-c:a", "aac", film.string()}).run());
  auto picked = inspect_video(tool, film);
  ASSERT_TRUE(picked);
  pick(*picked);
  const Json reply = reply_json(harness_.invoke("sample_tracks"));
  ASSERT_TRUE(reply.contains("ok")) << reply;
  ASSERT_EQ(reply["ok"].size(), 2u);
  const Json& tone = reply["ok"][0];
  ASSERT_TRUE(tone["lufs"].is_number()) << tone;
  EXPECT_GT(tone["lufs"].get<double>(), -30);
  // The exact loudness depends on the coder, so only its lower bound is tested. The value is then
  // put into the expected object so that the other fields can be compared whole.
  EXPECT_EQ(tone, (Json{{"lufs", tone["lufs"]}, {"speech", nullptr}, {"language", nullptr},
                        {"confidence", nullptr}}));
  // The second track is digital silence, which has no loudness to report and gives null instead of
  // a number.
  EXPECT_EQ(reply["ok"][1], parse(R"({"lufs":null,"speech":null,"language":null,"confidence":null})"));
  // Each track reports the share done before it starts, 0/2 and then 1/2, and a final 1 closes the
  // run.
  EXPECT_EQ(track_events(), (std::vector<Json>{0.0, 0.5, 1}));
  // A measured film has one entry for each track even when no language was found. An empty list
  // would mean that it has not been measured.
  EXPECT_EQ(*(*picked)->languages.lock().value(),
            (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));

  // A film without sound: an empty list and only the final event.
  Probe silent = (*picked)->probe;
  silent.audio.clear();
  pick(std::make_shared<PickedFilm>(film, silent, std::vector<SubtitleChoice>{}));
  // The emitter keeps its events across calls, so those of the first run have to go before the
  // next list is compared.
  harness_.emitter.clear();
  EXPECT_EQ(reply_json(harness_.invoke("sample_tracks")), parse(R"({"ok":[]})"));
  EXPECT_EQ(track_events(), std::vector<Json>{1});

  pick(nullptr);
  EXPECT_EQ(reply_json(harness_.invoke("sample_tracks")),
            parse(R"({"err":{"code":"import.noVideo"}})"));
}

// Answers each track from its own list of spans, and records the speech it was given.
class ScriptedRecognizer : public TrackRecognizer {
 public:
  // The list of lengths belongs to the test and is held by reference, so it can be read after the
  // command has let go of the recogniser.
  ScriptedRecognizer(std::vector<std::vector<SpeechSpan>> spans, std::vector<std::size_t>& heard)
      : spans_(std::move(spans)), heard_(heard) {}
  Result<std::vector<SpeechSpan>> speech_spans(std::span<const float> samples) override {
    // Three excerpts of 30 s at 16000 Hz make 1440000 samples, which is the 5760000 bytes of the
    // script at four bytes each.
    EXPECT_EQ(samples.size(), 90u * 16000u);
    // The answers are taken in call order, so this relies on one call for each track, first to
    // last. A call too many throws from at().
    return spans_.at(track_++);
  }
  Result<LanguageGuess> detect_language(std::span<const float> speech) override {
    heard_.push_back(speech.size());
    return LanguageGuess{"uk", 0.9f};
  }

 private:
  std::vector<std::vector<SpeechSpan>> spans_;
  std::vector<std::size_t>& heard_;
  std::size_t track_ = 0;
};

Probe film_probe(std::size_t tracks) {
  Probe probe;
  probe.duration = 600;
  probe.width = 64;
  probe.height = 48;
  probe.fps = 25;
  probe.audio.resize(tracks, ProbeAudio{"aac", 48000, "stereo", {}, false, {}, {}});
  return probe;
}

TEST_F(TrackFixture, SpeechAndLanguageFromTheRecognizer) {
  // 90 seconds of mono 16 kHz silence per track, and a summary on the error output.
  start(scratch_.script("ffmpeg", "head -c 5760000 /dev/zero\necho 'I: -23.5 LUFS' >&2"));
  const auto film = std::make_shared<PickedFilm>(scratch_ / "f.mkv", film_probe(5),
                                                 std::vector<SubtitleChoice>{});
  pick(film);
  // This time lies at 47999.5 samples. Cut to whole samples it gives 47999, one fewer than the
  // three seconds needed for a language, while rounding up would reach 48000 and wrongly allow
  // one.
  const double just_under = (47999 + 0.5) / 16000;
  std::vector<std::size_t> heard;
  int loads = 0;
  const RecognizerSource source = [&](const fs::path& models) -> std::optional<RecognizerLoader> {
    EXPECT_EQ(models, scratch_ / "models");
    return RecognizerLoader([&]() -> Result<std::unique_ptr<TrackRecognizer>> {
      // The loader counts its runs: five tracks have to share one recogniser, which also keeps the
      // scripted answers in step.
      ++loads;
      return std::make_unique<ScriptedRecognizer>(
          std::vector<std::vector<SpeechSpan>>{
              {{1, 2}, {5, 6.5}},                       // 2.5 s: too little for a language
              {{0.5, 3.5}},                             // exactly 48000 samples
              {{0, just_under}},                        // 47999 samples
              {{0, 20}, {30, 60}},                      // 50 s: only 30 s are heard
              {},                                       // silence
          },
          heard);
    });
  };
  // The function is called directly here, since this is where a recogniser source can be passed
  // in. The other tests go through the command.
  const auto samples = measure_film_tracks(harness_.app(), *studio_, *picked_, *jobs_, *automation_,
                                           source);
  ASSERT_TRUE(samples) << error_text(samples.error());
  Json list = Json::array();
  for (const auto& sample : *samples) list.push_back(track_sample_json(sample));
  // Speech is the sum of the spans, here 1 + 1.5 = 2.5 s. The language is asked for from three
  // seconds on, and the fourth track still reports its full 50 s although only 30 s of it are used
  // for the guess.
  EXPECT_EQ(list[0], parse(R"({"lufs":-23.5,"speech":2.5,"language":null,"confidence":null})"));
  EXPECT_EQ(list[1], parse(R"({"lufs":-23.5,"speech":3.0,"language":"uk","confidence":0.9})"));
  EXPECT_EQ(list[2]["language"], nullptr);
  EXPECT_EQ(list[3], parse(R"({"lufs":-23.5,"speech":50.0,"language":"uk","confidence":0.9})"));
  EXPECT_EQ(list[4], parse(R"({"lufs":-23.5,"speech":0.0,"language":null,"confidence":null})"));
  // Only the second and fourth tracks reach the language guess, with 3 x 16000 and 30 x 16000
  // samples.
  EXPECT_EQ(heard, (std::vector<std::size_t>{48000, 480000}));
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(*film->languages.lock().value(),
            (std::vector<std::optional<std::string>>{std::nullopt, "uk", std::nullopt, "uk",
                                                     std::nullopt}));
  EXPECT_EQ(track_events(), (std::vector<Json>{0.0, 0.2, 0.4, 0.6, 0.8, 1}));
}

TEST_F(TrackFixture, AFailingTrackIsNamedFromOne) {
  // The script fails only when its arguments name the audio stream with index 1, so the first
  // track succeeds and the second is reported as track 2. Of the error output the last three lines
  // that are not blank are kept, which drops "one" and the empty line.
  start(scratch_.script("ffmpeg",
                        "case \"$*\" in *'[0:a:1]'*) printf 'one\\n\\ntwo\\nthree\\nfour\\n' >&2; "
                        "exit 1;; esac\nhead -c 64000 /dev/zero"));
  pick(std::make_shared<PickedFilm>(scratch_ / "f.mkv", film_probe(3), std::vector<SubtitleChoice>{}));
  EXPECT_EQ(reply_json(harness_.invoke("sample_tracks")),
            parse(R"({"err":{"code":"media.trackFailed","params":{"track":2,"detail":"two · three · four"}}})"));
}

TEST_F(TrackFixture, AMoveOfTheModelsFolderRefusesItWithoutWaiting) {
  start(scratch_.script("ffmpeg", "head -c 64000 /dev/zero"));
  pick(std::make_shared<PickedFilm>(scratch_ / "f.mkv", film_probe(1), std::vector<SubtitleChoice>{}));
  {
    // Holding this lock plays the part of a running move. The command is invoked while the test
    // holds it, so a command that waited for the lock would never return.
    auto moving = automation_->models_dir.lock();
    ASSERT_TRUE(moving);
    EXPECT_EQ(reply_json(harness_.invoke("sample_tracks")),
              parse(R"({"err":{"code":"models.moving"}})"));
  }
  // The guard is gone with the block above, so the same request now succeeds. The refusal leaves
  // nothing behind that would block a later run.
  EXPECT_TRUE(reply_json(harness_.invoke("sample_tracks")).contains("ok"));
}

TEST_F(TrackFixture, CancelStopsTheRunningTrack) {
  // The second track streams one second of sound every 200 ms until it is killed.
  start(scratch_.script("ffmpeg",
                        "case \"$*\" in *'[0:a:1]'*) echo $$ > '" + (scratch_ / "pid").string() +
                            "'; while true; do head -c 64000 /dev/zero; sleep 0.2; done;; esac\n"
                            "head -c 64000 /dev/zero"));
  const auto film = std::make_shared<PickedFilm>(scratch_ / "f.mkv", film_probe(3),
                                                 std::vector<SubtitleChoice>{});
  pick(film);
  std::promise<void> second;
  bool seen = false;
  // The first "done" above zero is 1/3, sent when the second track begins. The flag is needed
  // because setting a promise twice throws, and more events could follow. The listener is set
  // before the command starts so that no event is missed.
  harness_.emitter.set_listener([&](const testing::EmittedEvent& event) {
    if (!seen && event.payload["done"] != 0.0) {
      seen = true;
      second.set_value();
    }
  });
  std::promise<Reply> answered;
  // The command is started without waiting for its reply, because the cancel has to be sent from
  // this thread while the command is still running.
  harness_.start({"sample_tracks"}, [&](Reply reply) { answered.set_value(std::move(reply)); });
  ASSERT_EQ(second.get_future().wait_for(10s), std::future_status::ready);
  // The event can come before the script has written its process id, so this pause gives the tool
  // time to start and to send some sound.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(reply_json(harness_.invoke("import_cancel")), parse(R"({"ok":null})"));
  auto reply = answered.get_future();
  // The script never ends by itself, so a reply within the limit shows that the cancel stopped it
  // and did not wait for its end.
  ASSERT_EQ(reply.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(reply_json(reply.get()), parse(R"({"err":{"code":"cancelled"}})"));
  const pid_t pid = std::stoi(scratch_.read("pid"));
  // Signal 0 sends nothing and only asks whether the process exists. A killed process that nobody
  // has waited for would still count as existing, so this also shows that it was collected.
  EXPECT_NE(::kill(pid, 0), 0);  // the tool is gone
  // The first track had been measured by then, but a cancelled run stores no partial list, so the
  // film still counts as not measured.
  EXPECT_TRUE(film->languages.lock().value()->empty());
}

}  // namespace
}  // namespace dubdesk
