// export_mix through the dispatcher with scripted save dialogs, over real project folders,
// the real tool behind a logging stand-in: the refusals around the dialog, MP3, WAV and MP4
// files read back by the prober and metered independently, the retry after an overshooting
// encode, the checks that refuse a file, the stale commit, the outputs it must not replace,
// the progress, and what is left on every path.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "auto/auto_state.hpp"
#include "core/job/job_kinds.hpp"
#include "core/process/child_process.hpp"
#include "export/commands.hpp"
#include "export/delivery_profile.hpp"
#include "export/encoded_streams.hpp"
#include "export/loudness_measure.hpp"
#include "export/mix_encode.hpp"
#include "export/plan_fixture.hpp"
#include "export/profile_loudness.hpp"
#include "export/tool_stand_in.hpp"
#include "library/studio.hpp"
#include "project/project_claim.hpp"
#include "project/project_lock.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::MediaShelf;

std::string mix_text(bool bed_muted, double dialogue_db = 0.0) {
  return R"({"v":1,"layout":"stereo","bed":{"kind":"original","db":0.0,"mute":)" +
         std::string(bed_muted ? "true" : "false") +
         R"(,"duck":{"on":false,"depth":12.0,"attack":200.0,"hold":150.0,"release":500.0,"band":"full"}},)"
         R"("roles":{},"dialogue":{"db":)" + std::to_string(dialogue_db) +
         R"(},"master":{"db":0.0},"clips":{}})";
}

std::vector<std::string> ids_of(const Json& checks) {
  std::vector<std::string> ids;
  for (const Json& check : checks) ids.push_back(check["id"]);
  return ids;
}

// The RMS level of the file as the real tool decodes it to 48 kHz floats, in dB.
double decoded_rms(const fs::path& file) {
  double sum = 0;
  std::size_t count = 0;
  const auto decoded = FfmpegRun(MediaShelf::get().tool, {"-v", "error", "-i", file.string(), "-ar", "48000",
                                                          "-f", "f32le", "-c:a", "pcm_f32le", "pipe:1"})
                           .to_floats([&](std::span<const float> samples) {
                             for (const float s : samples) sum += double{s} * s;
                             count += samples.size();
                           });
  EXPECT_TRUE(decoded && decoded->code == 0) << file;
  return count == 0 ? -1000 : 10 * std::log10(sum / static_cast<double>(count));
}

class MixExportCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_plan_project(dir_, folder_);
    MediaShelf::get().copy("sound.mp4", folder_ / "picture.mp4");
    dir_.write(folder_ / "mix.json", mix_text(false));
    fs::create_directories(out_);
    // The tool as the program finds it on PATH: the stand-in, first there.
    const std::optional<fs::path> tool = find_program("ffmpeg", stand_in_.search_path());
    ASSERT_EQ(tool, stand_in_.tool());
    studio_ = std::make_shared<Studio>(dir_ / "settings.json", dir_.path(), Result<fs::path>(*tool), dir_ / "library");
    harness_.state().manage(studio_);
    harness_.state().manage(std::make_shared<Auto>(dir_ / "models", dir_ / "settings.json", dir_ / "models"));
    harness_.state().manage(std::make_shared<JobKinds>());
    install_export(table_);
  }

  // L1's processed cue as a tone of `seconds` starting at `start` seconds.
  void tone_cue(double seconds, int start_sample = 24000) {
    ASSERT_TRUE(FfmpegRun(MediaShelf::get().tool,
                          {"-y", "-f", "lavfi", "-i", "sine=f=440:r=48000:d=" + std::to_string(seconds), "-c:a",
                           "pcm_s24le", (folder_ / "processed/L1.wav").string()})
                    .run());
    dir_.write(folder_ / "processed/cues.json",
               R"({"created":"2026-01-01","cues":[{"line":"L1","take":"L1-t1.wav","file":"L1.wav","startSample":)" +
                   std::to_string(start_sample) + R"(,"rate":48000,"roleId":"r1","lufs":-20,"voice":[12,24]}]})");
  }

  Json options(const std::string& format, const std::string& profile) const {
    return Json{{"profile", profile}, {"format", format}};
  }
  // The export with the dialog answering `chosen`.
  Json save(const std::string& format, const std::string& profile, const fs::path& chosen) {
    harness_.dialogs.answer(chosen);
    return call(options(format, profile));
  }
  Json call(Json opts, std::string title = "Save the mix") {
    return testing::reply_json(
        harness_.invoke("export_mix", Json{{"id", "film"}, {"opts", std::move(opts)}, {"title", std::move(title)}}));
  }

  bool work_folder_left() const {
    for (const auto& name : testing::folder_names(folder_ / "processed")) {
      if (name.starts_with(".export.tmp-")) return true;
    }
    return false;
  }
  // Neither the work folder nor the claim outlived the export.
  void expect_cleaned(const std::string& what) {
    EXPECT_FALSE(work_folder_left()) << what;
    EXPECT_TRUE(claim_project(*studio_, "film")) << what << ": the project was left claimed";
  }
  std::set<std::string> master_files() const { return testing::folder_names(folder_ / "master"); }
  Json stored_report() const {
    for (const std::string& name : master_files()) {
      if (name.ends_with(".json")) return parse(testing::read_bytes(folder_ / "master" / name));
    }
    ADD_FAILURE() << "no master report";
    return nullptr;
  }
  std::vector<double> done() const {
    std::vector<double> fractions;
    for (const testing::EmittedEvent& event : harness_.emitter.events()) {
      EXPECT_EQ(event.name, "job");
      EXPECT_EQ(event.payload["project"], "film");
      EXPECT_EQ(event.payload["kind"], "export");
      const std::string stage = event.payload["stage"];
      EXPECT_TRUE(stage == "mix" || stage == "level" || stage == "encode" || stage == "check") << stage;
      fractions.push_back(event.payload["done"]);
    }
    return fractions;
  }

  // The stages in the order they came, each once in a row.
  std::vector<std::string> stages() const {
    std::vector<std::string> seen;
    for (const testing::EmittedEvent& event : harness_.emitter.events()) {
      const std::string stage = event.payload["stage"];
      if (seen.empty() || seen.back() != stage) seen.push_back(stage);
    }
    return seen;
  }

  testing::TempFolder dir_;
  fs::path folder_ = dir_ / "library/film";
  fs::path out_ = dir_ / "out";
  testing::ToolStandIn stand_in_{dir_ / "bin", MediaShelf::get().tool};
  std::shared_ptr<Studio> studio_;
  CommandTable table_;
  testing::InvokeHarness harness_{&table_};
};

TEST_F(MixExportCommand, RefusesAroundTheDialog) {
  EXPECT_EQ(compact(call(options("flac", "stream"))),
            R"({"err":{"code":"request.invalid","params":{"detail":"unknown file format"}}})");
  EXPECT_EQ(compact(call(options("WAV", "stream"))),
            R"({"err":{"code":"request.invalid","params":{"detail":"unknown file format"}}})");
  EXPECT_EQ(compact(call(options("wav", "stream"), "two\nlines")),
            R"({"err":{"code":"request.invalid","params":{"detail":"a dialog title is one line of up to 120 characters"}}})");
  EXPECT_TRUE(harness_.dialogs.requests().empty());
  // The options record takes its two texts and nothing else, before the body runs.
  for (const Json& bad : {Json{{"profile", "stream"}}, Json{{"profile", "stream"}, {"format", "wav"}, {"x", 1}},
                          Json{{"profile", 1}, {"format", "wav"}}}) {
    const Json refused = call(bad);
    ASSERT_TRUE(refused["err"].is_string()) << compact(refused);
    EXPECT_TRUE(refused["err"].get<std::string>().starts_with("invalid args `opts` for command `export_mix`"))
        << compact(refused);
  }
  EXPECT_TRUE(harness_.dialogs.requests().empty());

  harness_.dialogs.cancel();
  EXPECT_EQ(compact(call(options("mp4", "stream"), "Save the dubbed video")), R"({"ok":null})");
  ASSERT_EQ(harness_.dialogs.requests().size(), 1u);
  const DialogRequest asked = harness_.dialogs.requests().back();
  EXPECT_EQ(asked.title, "Save the dubbed video");
  EXPECT_EQ(asked.suggested_name, "film-voiced.mp4");
  ASSERT_EQ(asked.filters.size(), 1u);
  EXPECT_EQ(asked.filters[0].name, "MP4");
  EXPECT_EQ(asked.filters[0].extensions, std::vector<std::string>{"mp4"});
  expect_cleaned("cancelled");
  EXPECT_FALSE(fs::exists(folder_ / "master"));
  EXPECT_TRUE(stand_in_.runs().empty());

  // The profile is judged only once a file was chosen.
  EXPECT_EQ(compact(save("wav", "radio", out_ / "film.wav")),
            R"({"err":{"code":"request.invalid","params":{"detail":"unknown delivery profile radio"}}})");
  EXPECT_EQ(harness_.dialogs.requests().size(), 2u);
  EXPECT_EQ(harness_.dialogs.requests().back().suggested_name, "film-mix.wav");
  EXPECT_TRUE(testing::folder_names(out_).empty());
  expect_cleaned("unknown profile");
  // The project is looked up and claimed before the profile is judged.
  {
    auto claim = claim_project(*studio_, "film");
    ASSERT_TRUE(claim);
    EXPECT_EQ(save("wav", "radio", out_ / "film.wav")["err"]["code"], "project.busy");
  }
  harness_.dialogs.answer(out_ / "film.wav");
  EXPECT_EQ(testing::reply_json(harness_.invoke("export_mix", Json{{"id", "nosuch"},
                                                                   {"opts", options("wav", "radio")},
                                                                   {"title", "Save the mix"}}))["err"]["code"],
            "project.missing");
  expect_cleaned("a refused project");
}

// The integrated loudness of a file by libebur128, the independent meter, decoded at 48 kHz.
double ebur128_lufs(const fs::path& file) {
  std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> state(
      ebur128_init(2, 48000, EBUR128_MODE_I), [](ebur128_state* s) { ebur128_destroy(&s); });
  const auto decoded = FfmpegRun(MediaShelf::get().tool,
                                 {"-loglevel", "error", "-i", file.string(), "-af",
                                  "aresample=48000,aformat=channel_layouts=stereo", "-f", "f32le", "pipe:1"})
                           .to_floats([&](std::span<const float> samples) {
                             ebur128_add_frames_float(state.get(), samples.data(), samples.size() / 2);
                           });
  EXPECT_TRUE(decoded && decoded->code == 0) << file;
  double lufs = 0;
  EXPECT_EQ(ebur128_loudness_global(state.get(), &lufs), EBUR128_SUCCESS);
  return lufs;
}

// The encode's loudness shift is measured and mended in the one second pass, so that a
// master inside its window gives an MP3 inside it.
TEST_F(MixExportCommand, AnEbuMp3LandsInsideItsLoudnessWindow) {
  dir_.write(folder_ / "mix.json", mix_text(true));
  tone_cue(6.0);
  const Json answer = save("mp3", "ebu", out_ / "film.mp3");
  ASSERT_TRUE(answer.contains("ok")) << compact(answer);
  EXPECT_NEAR(ebur128_lufs(out_ / "film.mp3"), -23.0, 0.2);
  expect_cleaned("saved");
}

TEST_F(MixExportCommand, SavesAnAcxMp3UnderItsOwnExtension) {
  dir_.write(folder_ / "mix.json", mix_text(true));
  tone_cue(1.0);
  const Json answer = save("mp3", "acx", out_ / "film.wav");
  ASSERT_TRUE(answer.contains("ok")) << compact(answer);
  const Json& result = answer["ok"];
  std::vector<std::string> keys;
  for (const auto& item : result.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"file", "profile", "spec", "fingerprint", "checks"}));
  EXPECT_EQ(result["file"], (out_ / "film.mp3").string());
  EXPECT_EQ(result["profile"], "acx");
  EXPECT_EQ(result["spec"], "ACX audio submission requirements");
  EXPECT_EQ(result["fingerprint"].get<std::string>().size(), 40u) << compact(result);
  EXPECT_EQ(ids_of(result["checks"]), (std::vector<std::string>{"rms", "noise", "roomTone", "truePeak"}));

  // Nothing hidden beside it; the master stays stored.
  EXPECT_EQ(testing::folder_names(out_), std::set<std::string>{"film.mp3"});
  EXPECT_EQ(master_files().size(), 2u);
  expect_cleaned("saved");

  const Json probe = testing::probed(out_ / "film.mp3");
  EXPECT_EQ(probe["format"]["format_name"], "mp3");
  const Json audio = testing::stream_of(probe, "audio");
  EXPECT_EQ(audio["codec_name"], "mp3");
  EXPECT_EQ(audio["sample_rate"], "44100");
  EXPECT_EQ(audio["bit_rate"], "192000");
  EXPECT_EQ(audio["channels"], 2);
  // The checks judge the file itself: its RMS as an independent decode measures it.
  const Json& rms = result["checks"][0];
  EXPECT_NEAR(rms["value"].get<double>(), decoded_rms(out_ / "film.mp3"), 0.1);
  EXPECT_TRUE(rms["ok"].get<bool>());
  EXPECT_EQ(result["checks"][2]["ok"], false);  // no room tone recorded: soft
}

TEST_F(MixExportCommand, RefusesAFileThatFailsItsChecks) {
  // A programme of 0.375 s has no noise floor to measure: the hard check fails.
  fs::remove(folder_ / "picture.mp4");
  dir_.write(folder_ / "film.json", R"({"frames":9,"fps":24})");
  dir_.write(folder_ / "mix.json", mix_text(true));
  tone_cue(0.3, 0);
  dir_.write(out_ / "film.wav", "the old file");
  const Json answer = save("wav", "acx", out_ / "film.wav");
  ASSERT_TRUE(answer.contains("err")) << compact(answer);
  EXPECT_EQ(answer["err"]["code"], "mix.failedChecks");
  const Json& failing = answer["err"]["params"]["checks"];
  EXPECT_NE(std::find(failing.begin(), failing.end(), Json{{"id", "noise"}, {"value", nullptr}}), failing.end())
      << compact(failing);
  EXPECT_EQ(testing::read_bytes(out_ / "film.wav"), "the old file");
  EXPECT_EQ(testing::folder_names(out_), std::set<std::string>{"film.wav"});
  // The master the export rendered is kept.
  const std::set<std::string> stored = master_files();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const std::string& n) { return n.ends_with(".wav"); }));
  expect_cleaned("failed checks");

  // A decode of the encoded file that fails leaves the file unmeasured.
  stand_in_.fail("file,pipe -i " + (out_ / ".film.wav.").string());
  const Json unmeasured = save("wav", "acx", out_ / "film.wav");
  ASSERT_TRUE(unmeasured.contains("err")) << compact(unmeasured);
  EXPECT_EQ(unmeasured["err"]["code"], "mix.unmeasured");
  EXPECT_TRUE(unmeasured["err"]["params"]["detail"].is_string()) << compact(unmeasured);
  EXPECT_EQ(testing::read_bytes(out_ / "film.wav"), "the old file");
  EXPECT_EQ(testing::folder_names(out_), std::set<std::string>{"film.wav"});
  EXPECT_EQ(master_files(), stored);
  expect_cleaned("unmeasured");
}

TEST_F(MixExportCommand, PutsTheMixUnderThePicture) {
  const auto video_runs = [&](const char* codec) { return stand_in_.runs_with({"-map", "0:v:0", codec}).size(); };
  // The project's own picture, copied as it is.
  const Json copied = save("mp4", "stream", out_ / "film.mp3");
  ASSERT_TRUE(copied.contains("ok")) << compact(copied);
  EXPECT_EQ(copied["ok"]["file"], (out_ / "film.mp4").string());
  EXPECT_EQ(video_runs("copy"), 1u);
  EXPECT_EQ(video_runs("libx264"), 0u);
  Json probe = testing::probed(out_ / "film.mp4");
  EXPECT_EQ(testing::stream_of(probe, "video")["codec_name"], "h264");
  EXPECT_EQ(testing::stream_of(probe, "audio")["codec_name"], "aac");
  EXPECT_EQ(testing::stream_of(probe, "audio")["sample_rate"], "48000");
  EXPECT_EQ(probe["streams"].size(), 2u);

  // An original whose picture the container cannot carry is encoded; one whose picture
  // starts later than its sound gets the mix shifted by the difference, as the probe reads
  // it (the encoder's priming moves the sound about 21 ms earlier still).
  const auto film = [](std::string video_offset, std::string codec) {
    return [video_offset, codec](const fs::path& file) {
      const Args args = {"-y", "-itsoffset", video_offset, "-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=1",
                         "-f", "lavfi", "-i", "sine=f=300:r=48000:d=1.5", "-c:v", codec, "-c:a", "pcm_s16le",
                         file.string()};
      ASSERT_TRUE(FfmpegRun(MediaShelf::get().tool, args).run()) << file;
    };
  };
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::size_t encoded;
  };
  const std::vector<Case> cases = {
      {"film.mkv", film("0", "ffv1"), 1},
      {"late.mkv", film("0.5", "libx264"), 0},
  };
  for (const Case& c : cases) {
    stand_in_.clear_log();
    const fs::path source = folder_ / "source" / c.name;
    fs::create_directories(source.parent_path());
    c.make(source);
    const Json original = testing::probed(source);
    const double video_start = testing::start_of(testing::stream_of(original, "video"));
    const double offset = video_start - std::stod(original["format"].value("start_time", "nan"));
    EXPECT_EQ(offset > 0.4, c.name == "late.mkv") << offset;
    dir_.write(folder_ / "film.json", R"({"frames":48,"fps":24,"source":"source/)" + c.name + R"("})");
    const Json answer = save("mp4", "stream", out_ / "film.mp4");
    ASSERT_TRUE(answer.contains("ok")) << c.name << ": " << compact(answer);
    EXPECT_EQ(video_runs("copy"), 1u) << c.name;
    EXPECT_EQ(video_runs("libx264"), c.encoded) << c.name;
    EXPECT_EQ(stand_in_.runs_with({"-itsoffset", offset_text(offset)}).size(), 1 + c.encoded) << c.name;
    probe = testing::probed(out_ / "film.mp4");
    const Json video = testing::stream_of(probe, "video");
    const Json audio = testing::stream_of(probe, "audio");
    EXPECT_EQ(video["codec_name"], "h264") << c.name;
    EXPECT_EQ(audio["codec_name"], "aac") << c.name;
    EXPECT_EQ(audio["sample_rate"], "48000") << c.name;
    EXPECT_NEAR(testing::start_of(video), video_start, 0.05) << c.name << ": " << compact(probe);
    EXPECT_NEAR(testing::start_of(audio), offset, 0.03) << c.name << ": " << compact(probe);
    EXPECT_EQ(testing::folder_names(out_), std::set<std::string>{"film.mp4"}) << c.name;
  }
  // A recorded original that is gone: no MP4, while a WAV still comes from the picture.
  fs::remove_all(folder_ / "source");
  dir_.write(folder_ / "film.json", R"({"frames":48,"fps":24})");
  dir_.write(folder_ / "original.json", R"({"path":")" + (dir_ / "gone/film.mkv").string() + R"("})");
  EXPECT_EQ(compact(save("mp4", "stream", out_ / "film.mp4")["err"]),
            R"({"code":"delivery.originalMissing","params":{"name":")" + (dir_ / "gone/film.mkv").string() + R"("}})");
  const Json wav = save("wav", "stream", out_ / "film.wav");
  ASSERT_TRUE(wav.contains("ok")) << compact(wav);
  EXPECT_EQ(testing::stream_of(testing::probed(out_ / "film.wav"), "audio")["codec_name"], "pcm_s24le");
  // No picture at all.
  fs::remove(folder_ / "original.json");
  fs::remove(folder_ / "picture.mp4");
  EXPECT_EQ(compact(save("mp4", "stream", out_ / "film.mp4")["err"]), R"({"code":"delivery.noVideo"})");
  EXPECT_EQ(testing::folder_names(out_), (std::set<std::string>{"film.mp4", "film.wav"}));
  expect_cleaned("mp4");
}

TEST_F(MixExportCommand, RemastersOnceWhenTheEncodeOvershoots) {
  const DeliveryProfile& stream = delivery_profile("stream")->get();
  struct Case {
    std::string name;
    bool cached;
    int boosted;  // the encode boosted: the first only (1) or every one (0)
  };
  const std::vector<Case> cases = {
      {"rendered, first encode over", false, 1},
      {"cached, first encode over", true, 1},
      {"rendered, every encode over", false, 0},
      {"cached, every encode over", true, 0},
  };
  for (const Case& c : cases) {
    if (!c.cached) fs::remove_all(folder_ / "master");
    stand_in_.clear_rules();
    stand_in_.clear_log();
    harness_.emitter.clear();
    stand_in_.boost("libmp3lame", 14.0, c.boosted);
    const Json answer = save("mp3", "stream", out_ / "film.mp3");

    const std::vector<Args> runs = stand_in_.runs();
    const auto encode = [](const Args& run) { return std::find(run.begin(), run.end(), "libmp3lame") != run.end(); };
    const auto limiter = [](const Args& run) {
      return std::any_of(run.begin(), run.end(), [](const std::string& a) { return a.find("alimiter") != std::string::npos; });
    };
    const auto first = std::find_if(runs.begin(), runs.end(), encode);
    ASSERT_NE(first, runs.end()) << c.name;
    EXPECT_EQ(std::count_if(runs.begin(), runs.end(), encode), 2) << c.name;
    EXPECT_EQ(std::count_if(first, runs.end(), limiter), 1) << c.name;
    EXPECT_EQ(std::count_if(runs.begin(), first, limiter) == 0, c.cached) << c.name;
    const auto second = std::find_if(first + 1, runs.end(), encode);
    ASSERT_NE(second, runs.end()) << c.name;
    // The second encode reads the work master.
    const auto input = std::find(second->begin(), second->end(), "-i") + 1;
    EXPECT_TRUE(input->ends_with("/master.wav") && input->find("/processed/.export.tmp-") != std::string::npos) << *input;

    // The limiter pass: the ceiling lowered by the first file's overshoot, the stored gain
    // lowered by the loudness the boost added, which took the file out of its window.
    const auto overshoot = measure_loudness(MediaShelf::get().tool, stand_in_.kept(0, 1));
    ASSERT_TRUE(overshoot) << c.name;
    ASSERT_GT(overshoot->true_peak, stream.ceiling) << c.name;
    ASSERT_GT(overshoot->lufs, stream.max) << c.name;
    const Json report = stored_report();
    const double lowered = (stream.ceiling - 0.5) - (overshoot->true_peak - stream.ceiling);
    const double shift = overshoot->lufs - report["lufs"].get<double>();
    const auto pass = std::find_if(first, runs.end(), limiter);
    EXPECT_NE(std::find(pass->begin(), pass->end(),
                        limiter_chain(MeasureKind::Lufs, report["gain"].get<double>() - shift, lowered)),
              pass->end())
        << c.name << ": " << compact(Json(*pass));

    const std::vector<double> fractions = done();
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end())) << c.name;
    EXPECT_TRUE(std::any_of(fractions.begin(), fractions.end(), [](double f) { return f > 0.9; })) << c.name;
    if (c.boosted == 0) {
      // An encode that boosts every time is met by a master lowered as much.
      ASSERT_TRUE(answer.contains("ok")) << c.name << ": " << compact(answer);
      EXPECT_TRUE(answer["ok"]["checks"].back()["ok"].get<bool>()) << c.name;
      EXPECT_EQ(testing::folder_names(out_), std::set<std::string>{"film.mp3"}) << c.name;
      EXPECT_LE(measure_loudness(MediaShelf::get().tool, out_ / "film.mp3")->true_peak, stream.ceiling) << c.name;
      fs::remove(out_ / "film.mp3");
    } else {
      // There is no third pass: the second encode, without the boost the master was
      // lowered for, comes out too quiet and nothing is saved.
      ASSERT_TRUE(answer.contains("err")) << c.name << ": " << compact(answer);
      EXPECT_EQ(answer["err"]["code"], "mix.failedChecks") << c.name;
      EXPECT_EQ(answer["err"]["params"]["checks"].back()["id"], "lufs") << c.name << ": " << compact(answer);
      EXPECT_TRUE(testing::folder_names(out_).empty()) << c.name;
    }
    // The stored master stays as it was made.
    EXPECT_EQ(master_files().size(), 2u) << c.name;
    expect_cleaned(c.name);
  }
}

TEST_F(MixExportCommand, AnEditExportJudgesTheLargerPeakWithoutARetry) {
  struct Case {
    double boost;
    bool file_wins;
  };
  for (const Case& c : {Case{14.0, true}, Case{-20.0, false}}) {
    stand_in_.clear_rules();
    stand_in_.clear_log();
    stand_in_.boost("libmp3lame", c.boost);
    const Json answer = save("mp3", "edit", out_ / "film.mp3");
    ASSERT_TRUE(answer.contains("ok")) << c.boost << ": " << compact(answer);
    EXPECT_EQ(stand_in_.runs_with({"libmp3lame"}).size(), 1u) << c.boost;
    const Json& peak = answer["ok"]["checks"].back();
    EXPECT_EQ(peak["id"], "truePeak");
    EXPECT_EQ(peak["hard"], false);
    const auto file = measure_loudness(MediaShelf::get().tool, out_ / "film.mp3");
    ASSERT_TRUE(file);
    const double stored = stored_report()["truePeak"];
    const double expected = c.file_wins ? file->true_peak : stored;
    EXPECT_EQ(c.file_wins, file->true_peak > stored) << c.boost;
    EXPECT_DOUBLE_EQ(peak["value"].get<double>(), std::round(expected * 10) / 10) << c.boost;
  }
}

TEST_F(MixExportCommand, ReportsProgressOverARenderedAndACachedExport) {
  ASSERT_TRUE(save("wav", "ebu", out_ / "film.wav").contains("ok"));
  EXPECT_EQ(stages(), (std::vector<std::string>{"mix", "level", "encode", "check"}));
  std::vector<double> fractions = done();
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_TRUE(std::any_of(fractions.begin(), fractions.end(), [](double f) { return f > 0 && f <= 0.3; }));
  EXPECT_FALSE(std::any_of(fractions.begin(), fractions.end(), [](double f) { return f > 0.3 && f < 0.4; }));
  EXPECT_NE(std::find(fractions.begin(), fractions.end(), 0.4), fractions.end());
  EXPECT_TRUE(std::any_of(fractions.begin(), fractions.end(), [](double f) { return f > 0.4 && f <= 0.9; }));
  EXPECT_LE(fractions.back(), 0.9);

  // The stored master serves the second export: nothing below 0.4, no render.
  harness_.emitter.clear();
  stand_in_.clear_log();
  ASSERT_TRUE(save("wav", "ebu", out_ / "film.wav").contains("ok"));
  fractions = done();
  ASSERT_FALSE(fractions.empty());
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_DOUBLE_EQ(fractions.front(), 0.4);
  EXPECT_LE(fractions.back(), 0.9);
  EXPECT_TRUE(stand_in_.runs_with({"-af"}).empty()) << "a limiter pass or the dither ran";
  EXPECT_EQ(testing::folder_names(out_), std::set<std::string>{"film.wav"});
}

TEST_F(MixExportCommand, AMixSavedDuringTheEncodeMakesTheExportStale) {
  dir_.write(out_ / "film.mp3", "the old file");
  stand_in_.hold("libmp3lame");
  std::promise<Reply> replied;
  harness_.dialogs.answer(out_ / "film.mp3");
  harness_.start(testing::ShellCall{"export_mix", Json{{"id", "film"}, {"opts", options("mp3", "stream")},
                                                       {"title", "Save the mix"}}},
                 [&replied](Reply reply) { replied.set_value(std::move(reply)); });
  ASSERT_TRUE(stand_in_.wait_started(0));
  {
    // Saved as the mix view saves: under the project's lock.
    auto lock = lock_project(folder_);
    ASSERT_TRUE(lock);
    dir_.write(folder_ / "mix.json", mix_text(false, -6.0));
  }
  stand_in_.release(0);
  const Json answer = testing::reply_json(replied.get_future().get());
  EXPECT_EQ(compact(answer), R"({"err":{"code":"mix.stale"}})");
  EXPECT_EQ(testing::read_bytes(out_ / "film.mp3"), "the old file");
  EXPECT_EQ(testing::folder_names(out_), std::set<std::string>{"film.mp3"});
  EXPECT_EQ(master_files().size(), 2u);
  expect_cleaned("stale");
}

TEST_F(MixExportCommand, NeverWritesOverWhatWasNotChosen) {
  // Inside the project, or at the film the MP4 reads: refused before anything is made.
  MediaShelf::get().copy("sound.mp4", dir_ / "films/film.mp4");
  dir_.write(folder_ / "original.json", R"({"path":")" + (dir_ / "films/film.mp4").string() + R"("})");
  const std::string film = testing::read_bytes(dir_ / "films/film.mp4");
  fs::create_directories(folder_ / "exports");
  for (const fs::path& chosen : {folder_ / "exports/mix.wav", folder_ / "picture.wav", dir_ / "films/film.mov"}) {
    EXPECT_EQ(compact(save("mp4", "stream", chosen)), R"({"err":{"code":"delivery.ownFolder"}})") << chosen;
  }
  EXPECT_EQ(testing::read_bytes(dir_ / "films/film.mp4"), film);
  EXPECT_TRUE(testing::folder_names(folder_ / "exports").empty());
  EXPECT_FALSE(fs::exists(folder_ / "master"));

  // The output differs from the chosen name and a file is there: the dialog never asked.
  dir_.write(out_ / "film.mp3", "someone else's");
  EXPECT_EQ(compact(save("mp3", "stream", out_ / "film.wav")),
            R"({"err":{"code":"mix.targetExists","params":{"file":"film.mp3"}}})");
  EXPECT_EQ(testing::read_bytes(out_ / "film.mp3"), "someone else's");
  EXPECT_EQ(testing::folder_names(out_), std::set<std::string>{"film.mp3"});
  EXPECT_FALSE(fs::exists(folder_ / "master"));
  expect_cleaned("refused outputs");
  // The file the dialog confirmed is replaced.
  const Json replaced = save("mp3", "stream", out_ / "film.mp3");
  ASSERT_TRUE(replaced.contains("ok")) << compact(replaced);
  EXPECT_EQ(testing::stream_of(testing::probed(out_ / "film.mp3"), "audio")["codec_name"], "mp3");
  EXPECT_EQ(testing::folder_names(out_), std::set<std::string>{"film.mp3"});
}

// Cancelled while the tool renders the mix's bed, limits the master or encodes the file:
// "cancelled", the file at the chosen path as it was, nothing else in its folder, no work
// folder in the project, and a master stored only once it was whole (before the encode). The
// runs under the export's ticket are stopped while the held tool still writes nothing; the
// bed's decoder is read until it gives its next block.
TEST_F(MixExportCommand, ACancelAtAnyStageLeavesTheEarlierFile) {
  dir_.write(folder_ / "mix.json", mix_text(false));
  tone_cue(1.0);
  const struct {
    std::string held;
    bool stored;
    bool silent;  // answered while the tool is held
  } points[] = {{"pipe:1", false, false}, {"alimiter", false, true}, {"libmp3lame", true, true}};
  for (const auto& [held, stored, silent] : points) {
    SCOPED_TRACE(held);
    dir_.write(out_ / "film.mp3", "the old file");
    stand_in_.clear_rules();
    stand_in_.hold(held, 1);
    std::promise<Reply> replied;
    harness_.dialogs.answer(out_ / "film.mp3");
    harness_.start(testing::ShellCall{"export_mix", Json{{"id", "film"}, {"opts", options("mp3", "stream")},
                                                         {"title", "Save the mix"}}},
                   [&replied](Reply reply) { replied.set_value(std::move(reply)); });
    ASSERT_TRUE(stand_in_.wait_started(0));
    EXPECT_EQ(compact(testing::reply_json(harness_.invoke("export_cancel"))), R"({"ok":null})");
    auto reply = replied.get_future();
    if (!silent) stand_in_.release(0);
    // The bound only keeps a cancel that never lands from holding the test forever.
    if (reply.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the cancel did not stop the held tool";
      stand_in_.release(0);
    }
    EXPECT_EQ(compact(testing::reply_json(reply.get())), R"({"err":{"code":"cancelled"}})");
    stand_in_.release(0);
    EXPECT_EQ(testing::read_bytes(out_ / "film.mp3"), "the old file");
    EXPECT_EQ(testing::folder_names(out_), std::set<std::string>{"film.mp3"});
    EXPECT_EQ(fs::exists(folder_ / "master") && !master_files().empty(), stored);
    expect_cleaned(held);
  }
  // The next export after a cancel runs to its end.
  stand_in_.clear_rules();
  EXPECT_TRUE(save("mp3", "stream", out_ / "film.mp3").contains("ok"));
}

}  // namespace
}  // namespace dubdesk
