// The separation job through the command harness on generated projects: the installed
// stems and their record, the model chosen, cancellation, and the swap's and the
// removal's failures.
#include "separate/separate_bed.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "auto/auto_state.hpp"
#include "auto/commands.hpp"
#include "core/digest.hpp"
#include "core/process/scratch_folder.hpp"
#include "export/commands.hpp"
#include "mix/commands.hpp"
#include "stems/stems_record.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "journal/disk_faults.hpp"
#include "project/project_claim.hpp"
#include "project/separated_stems.hpp"
#include "separate/commands.hpp"
#include "separate/load_separator.hpp"
#include "separate/separate_stems.hpp"
#include "separate/swap_in_stems.hpp"
#include "separation_fixtures.hpp"
#include "stems/bed_source.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/media_files.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::separation_test {
namespace {

namespace fs = std::filesystem;
using journal_test::DiskCall;
using journal_test::DiskFault;
using journal_test::name_holds;

// As long as a SHA-256 in hex, and different from each other, so that the digest in a stems record
// tells which model made the stems. The generated files do not hash to these values; the record is
// expected to repeat the catalogue's digest.
const std::string kBanditDigest(64, 'b');
const std::string kHtdemucsDigest(64, 'd');

using testing::reply_json;

// The job's passing folders end in the process id, so a test can build the very name that the code
// under test will use.
std::string pid_text() { return std::to_string(::getpid()); }

void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Entries of the folder whose names start with ".separate-".
std::set<std::string> passing_folders(const fs::path& project) {
  std::set<std::string> found;
  for (const auto& name : testing::folder_names(project)) {
    // With position 0, rfind can match only at the start of the name. The prefix also covers the
    // ".separate-old-" and ".separate-gone-" folders, so an empty set means that none of the three
    // kinds was left.
    if (name.rfind(".separate-", 0) == 0) found.insert(name);
  }
  return found;
}

class SeparateBed : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = test::real_ffmpeg();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
    // tool.
    ASSERT_FALSE(tool_.empty());
    testing::write_project_record(scratch_.path(), "film");
    fs::create_directories(models());
    install_separate(table_);
    install_auto(table_);
  }

  fs::path project() const { return scratch_.path() / "library" / "film"; }
  fs::path models() const { return scratch_.path() / "models"; }

  // The studio and the automation state, the catalogue listing the models folder's
  // separation files at their present sizes (a file to be taken as of another size gets
  // one more byte in the catalogue).
  std::shared_ptr<Auto> automation(bool bandit_size_wrong = false,
                                   const std::string& bandit_digest = kBanditDigest) {
    const auto entry = [&](std::string name, const std::string& digest, bool wrong) {
      std::error_code ec;
      // On a missing file file_size sets the error and returns the largest value, to which adding
      // 1 would wrap to 0. The size 1 is used instead, so the catalogue can list a model that is
      // not on disk.
      const auto size = fs::file_size(models() / name, ec);
      return std::make_shared<const ModelFile>(
          ModelFile{std::move(name), "https://127.0.0.1/m", digest, (ec ? 1 : size) + (wrong ? 1 : 0)});
    };
    // Both models are listed in every catalogue made here, whether or not their files exist. Which
    // one a job takes is therefore decided by the files in the models folder and their sizes.
    Catalogue catalogue{{{"separateFilm", "MIT", {entry(std::string(kBanditModel), bandit_digest, bandit_size_wrong)}},
                         {"separate", "MIT", {entry(std::string(kHtdemucsModel), kHtdemucsDigest, false)}}}};
    return std::make_shared<Auto>(models(), scratch_.path() / "settings.json", models(), std::move(catalogue));
  }
  // The harness's states, once per test.
  void manage(const std::string& bandit_digest = kBanditDigest) {
    harness_.state().manage(testing::folder_studio(scratch_.path(), tool_));
    // The catalogue takes the file sizes at this moment, so a test that needs a model must write
    // it before calling manage(). A model written later would not have the size listed for it.
    harness_.state().manage(automation(false, bandit_digest));
  }

  // A stereo film in "source/" named by film.json, lossless so that the stems can be
  // compared with its sound.
  void make_film(double seconds) {
    fs::create_directories(project() / "source");
    const std::string d = std::to_string(seconds);
    // The left channel starts at 300 Hz and rises, the right starts at 2500 Hz and falls. Swapped
    // channels or a chunk put back at the wrong place therefore show up in a comparison by sample.
    ASSERT_TRUE(FfmpegRun(tool_, {"-y", "-f", "lavfi", "-i", "color=c=gray:s=32x32:r=5:d=" + d, "-f",
                                  "lavfi", "-i",
                                  "aevalsrc=0.4*sin(2*PI*(300+200*t)*t)|0.3*sin(2*PI*(2500-300*t)*t):s=48000:d=" + d,
                                  "-c:v", "libx264", "-c:a", "flac", "-t", d,
                                  (project() / "source" / "film.mkv").string()})
                    .run());
    // The source path is relative to the project folder. Track 0 is the one whose key the
    // installed record must carry, see bed_source_key(film(), 0) below.
    put(project() / "film.json", R"({"frames":10,"source":"source/film.mkv","bedTrack":0})");
  }

  fs::path film() const { return project() / "source" / "film.mkv"; }

  // The interleaved stereo floats of a file at 48 kHz, through `rate` first.
  std::vector<float> decoded(const fs::path& file, int rate = 48000) {
    std::vector<float> samples;
    const auto done =
        FfmpegRun(tool_, {"-loglevel", "error", "-i", file.string(), "-af",
                          "aresample=" + std::to_string(rate) + ",aresample=48000,aformat=channel_layouts=stereo",
                          "-f", "f32le", "pipe:1"})
            .to_floats([&](std::span<const float> got) { samples.insert(samples.end(), got.begin(), got.end()); });
    // ASSERT macros return without a value and cannot be used in a function that returns samples.
    // A failed decode is recorded here, and the size checks in the tests stop them before they
    // index a short vector.
    EXPECT_TRUE(done && done->code == 0) << file;
    return samples;
  }

  // Comes back with the job's reply, so the job is over when this returns. The cancellation test
  // uses harness_.start where it has to act on a running job.
  Reply separate() { return harness_.invoke("separate_bed", Json{{"id", "film"}}); }

  std::vector<double> job_dones() {
    std::vector<double> dones;
    for (const auto& event : harness_.emitter.events()) {
      // Other events may come between; they are skipped, and each job event must name this
      // project, kind and stage. The values stay in the order in which they were emitted.
      if (event.name != "job") continue;
      EXPECT_EQ(event.payload.at("project"), "film");
      EXPECT_EQ(event.payload.at("kind"), "separate");
      EXPECT_EQ(event.payload.at("stage"), "separate");
      dones.push_back(event.payload.at("done").get<double>());
    }
    return dones;
  }

  // Recognisable texts instead of real sound: a test can tell by the bytes whether the old files
  // are still there, and a new job must cope with a record that is not JSON.
  void old_stems() {
    put(project() / "stems" / "original.json", "old record\n");
    for (std::string_view name : kStemFiles) put(project() / "stems" / name, "old " + std::string(name));
  }
  // Keyed by file name, so comparing two of these maps finds a file added or lost as well as one
  // whose content changed.
  std::map<std::string, std::string> stems_bytes() {
    std::map<std::string, std::string> bytes;
    for (const auto& name : testing::folder_names(project() / "stems")) {
      bytes[name] = testing::read_bytes(project() / "stems" / name);
    }
    return bytes;
  }

  fs::path tool_;
  test::ScratchFolder scratch_;
  // The harness keeps a pointer to the table, so the table is declared first and destroyed last.
  // SetUp can still fill it after the harness is built.
  CommandTable table_;
  testing::InvokeHarness harness_{&table_};
};

TEST_F(SeparateBed, BandSplitStemsAreInstalledWithTheirRecord) {
  SKIP_WITHOUT_ONNX_RUNTIME();
  make_film(2.0);
  // Ten mask frames make chunks of (10 - 1) * 512 = 4608 frames, overlapping by 4608 / 8 = 576.
  // The masks keep half of the bed as voice and a quarter as music, which leaves a quarter for the
  // effects.
  run_models_script("mask " + quoted((models() / std::string(kBanditModel)).string()) +
                    " --frames 10 --kind constant --re 0.5 --music 0.25");
  // The waveform model is usable too. The band-split digest expected in the record below shows
  // that it was passed over.
  run_models_script("waveform " + quoted((models() / std::string(kHtdemucsModel)).string()) + " --segment 4096");
  manage();
  old_stems();
  const Reply reply = separate();
  ASSERT_EQ(reply_json(reply), Json({{"ok", "ready"}}));

  // 96000 frames in steps of 4608 − 576 frames.
  const auto dones = job_dones();
  // The step is 4032 frames and 96000 / 4032 is 23.8, so 24 steps cover the film, the last one
  // partly filled. One event is sent for each step.
  EXPECT_EQ(dones.size(), 24u);
  ASSERT_FALSE(dones.empty());
  EXPECT_EQ(dones.back(), 1.0);
  EXPECT_EQ(testing::folder_names(project() / "stems"),
            (std::set<std::string>{"original.json", "original-voice.flac", "original-music.flac",
                                   "original-effects.flac"}));
  EXPECT_TRUE(passing_folders(project()).empty());
  // The record is compared byte by byte, so member order, indent and the final newline count as
  // well. The length is in frames at 48 kHz: 2 s give 96000.
  EXPECT_EQ(testing::read_bytes(project() / "stems" / "original.json"),
            "{\n  \"v\": 1,\n  \"source\": \"" + bed_source_key(film(), 0) + "\",\n  \"model\": \"" +
                kBanditDigest + "\",\n  \"length\": 96000\n}\n");
  // Just the start of the key is spelled out, the file's name and the track; the rest is whatever
  // bed_source_key gives for the file.
  EXPECT_EQ(bed_source_key(film(), 0).rfind("film.mkv:0:", 0), 0u);

  const auto bed = decoded(film());
  const auto voice = decoded(project() / "stems" / "original-voice.flac");
  const auto music = decoded(project() / "stems" / "original-music.flac");
  const auto effects = decoded(project() / "stems" / "original-effects.flac");
  // Two floats a frame. The sizes are asserted before the loop, which indexes all four vectors
  // with one counter.
  ASSERT_EQ(bed.size(), 2 * 96000u);
  ASSERT_EQ(voice.size(), bed.size());
  ASSERT_EQ(music.size(), bed.size());
  ASSERT_EQ(effects.size(), bed.size());
  for (std::size_t k = 0; k < bed.size(); ++k) {
    ASSERT_NEAR(voice[k], 0.5f * bed[k], 1e-5f) << k;
    ASSERT_NEAR(music[k], 0.25f * bed[k], 1e-5f) << k;
    // The effects are what voice and music leave of the bed, so the three stems have to add up to
    // it again.
    ASSERT_NEAR(voice[k] + music[k] + effects[k], bed[k], 1e-5f) << k;
  }
}

TEST_F(SeparateBed, StemsOfAModelWithoutAPublishedDigestAreNamedByTheFileAndStayReady) {
  SKIP_WITHOUT_ONNX_RUNTIME();
  // SetUp installs only the separation and automation commands; this test also asks for the mix
  // manifest.
  install_mix(table_);
  install_export(table_);
  make_film(1.0);
  const fs::path bandit = models() / std::string(kBanditModel);
  run_models_script("mask " + quoted(bandit.string()) + " --frames 10 --kind constant --re 0.5");
  put(project() / "script.json", R"({"title":"Film","roles":[],"lines":[]})");
  manage(std::string(64, '0'));
  ASSERT_EQ(reply_json(separate()), Json({{"ok", "ready"}}));

  Sha256 digest;
  // Unlike in the test above, the record is expected to carry the SHA-256 of the model file's own
  // bytes and not the text given in the catalogue.
  digest.update(testing::read_bytes(bandit));
  const auto record = read_stems_record(project());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->model, digest.finish_hex());
  // Two rounds, because neither command may change what the next one answers: the stems have to
  // stay ready however often they are asked about.
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(reply_json(harness_.invoke("separation_state", Json{{"id", "film"}})), Json({{"ok", "ready"}}));
    const Json manifest = reply_json(harness_.invoke("mix_manifest", Json{{"id", "film"}}));
    ASSERT_TRUE(manifest.contains("ok")) << manifest;
    EXPECT_EQ(manifest["ok"]["separation"], "ready");
  }
  // Another file under the model's name did not make these stems.
  put(bandit, testing::read_bytes(bandit).replace(100, 1, "?"));
  // One byte at offset 100 was exchanged for another, so the file still has the size listed in the
  // catalogue. The content alone tells that the model is a different one, and the answer turns
  // from ready to stale.
  EXPECT_EQ(reply_json(harness_.invoke("separation_state", Json{{"id", "film"}})), Json({{"ok", "stale"}}));
}

TEST_F(SeparateBed, WaveformStemsAddUpToTheBedAfterTheRoundTripAt44100) {
  SKIP_WITHOUT_ONNX_RUNTIME();
  make_film(1.0);
  // The four scales add up to 0.7, of which 0.3 ends up in the voice and 0.4 in the music. The
  // effects get the remaining 0.3 of the bed.
  run_models_script("waveform " + quoted((models() / std::string(kHtdemucsModel)).string()) +
                    " --segment 4096 --scales 0.1 0.2 0.1 0.3");
  manage();
  ASSERT_EQ(reply_json(separate()), Json({{"ok", "ready"}}));
  const auto record = testing::read_bytes(project() / "stems" / "original.json");
  EXPECT_NE(record.find(kHtdemucsDigest), std::string::npos) << record;
  // The model works at 44100, so the bed is taken through that rate as well. Compared with the
  // untouched film, the stems would also show the loss of the resampling itself.
  const auto bed = decoded(film(), 44100);
  const auto voice = decoded(project() / "stems" / "original-voice.flac");
  const auto music = decoded(project() / "stems" / "original-music.flac");
  const auto effects = decoded(project() / "stems" / "original-effects.flac");
  // Counted in floats: 4 are two stereo frames, the room left for resampling to end a little
  // earlier or later. The loop then stops at the shortest of the four.
  ASSERT_NEAR(static_cast<double>(voice.size()), static_cast<double>(bed.size()), 4);
  const std::size_t count = std::min({bed.size(), voice.size(), music.size(), effects.size()});
  for (std::size_t k = 0; k < count; ++k) {
    // Ten times the tolerance of the band-split test, since bed and stems have each been resampled
    // to 44100 and back on their own.
    ASSERT_NEAR(voice[k], 0.3f * bed[k], 1e-4f) << k;
    ASSERT_NEAR(music[k], 0.4f * bed[k], 1e-4f) << k;
    ASSERT_NEAR(voice[k] + music[k] + effects[k], bed[k], 1e-4f) << k;
  }
}

// Runs without ONNX Runtime too: the load then fails with the same code and still names the chosen
// file, which is all that is compared here.
TEST_F(SeparateBed, ThePreferredModelOfTheCatalogueSizeIsChosenAfterTheBed) {
  // Files of the catalogue's size that are no models: the load names the chosen one.
  struct Case {
    const char* what;
    bool bandit, htdemucs, bandit_size_wrong, sound;
    std::string answer;  // the error's code, or the model file whose load failed
  };
  // "not a model" has 11 bytes; with bandit_size_wrong the catalogue lists 12, so the file is
  // passed over for the waveform model. The last case lacks both bed and model and must answer
  // separate.noBed, which shows that the bed is looked for first.
  const std::vector<Case> cases = {
      {"both present", true, true, false, true, std::string(kBanditModel)},
      {"the waveform model alone", false, true, false, true, std::string(kHtdemucsModel)},
      {"a band-split file of another size", true, true, true, true, std::string(kHtdemucsModel)},
      {"no model", false, false, false, true, "auto.modelMissing"},
      {"no model and no bed", false, false, false, false, "separate.noBed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty models folder, so that no file of the case before can be
    // chosen.
    fs::remove_all(models());
    fs::create_directories(models());
    if (c.bandit) put(models() / std::string(kBanditModel), "not a model");
    if (c.htdemucs) put(models() / std::string(kHtdemucsModel), "not a model either");
    fs::remove_all(project() / "source");
    fs::remove(project() / "film.json");
    testing::make_picture(tool_, project() / "picture.mp4", c.sound);
    testing::RecordingEmitter emitter;
    // The task is called without the command harness, with a new automation state for each case
    // because the sizes are read when it is built. Both temporary states live until the end of
    // this statement, that is, for the whole run.
    const auto state = separate_bed_task(*testing::folder_studio(scratch_.path(), tool_),
                                         *automation(c.bandit_size_wrong), emitter, "film");
    ASSERT_FALSE(state);
    const AppError& error = state.error();
    // An answer ending in ".onnx" is a model file: the load must fail on exactly that path. Any
    // other answer is the full error text, without params.
    if (c.answer.ends_with(".onnx")) {
      EXPECT_EQ(error_code(error.code), "auto.modelLoad");
      EXPECT_EQ(error.params["file"], (models() / c.answer).string());
    } else {
      EXPECT_EQ(error_text(error), c.answer);
    }
    EXPECT_TRUE(passing_folders(project()).empty());
    EXPECT_FALSE(fs::exists(project() / "stems"));
  }
}

// Waits for the first "job" event of a running separation.
class FirstEvent {
 public:
  void wait(testing::RecordingEmitter& emitter) {
    // Looks every 10 ms, up to 6000 times, which is about a minute. Running out of time is a
    // non-fatal failure, so the caller still goes on to cancel and wait for its job.
    for (int i = 0; i < 6000; ++i) {
      for (const auto& event : emitter.events()) {
        if (event.name == "job") return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no job event came";
  }
};

TEST_F(SeparateBed, CancellingKeepsTheOldStemsAndANewerJobWins) {
  SKIP_WITHOUT_ONNX_RUNTIME();
  // 30 s are 1440000 frames, or 358 steps of 4032. That leaves plenty of work after the first
  // event for the cancellation to interrupt.
  make_film(30.0);
  run_models_script("mask " + quoted((models() / std::string(kBanditModel)).string()) +
                    " --frames 10 --kind constant --re 0.5");
  manage();
  old_stems();
  const auto before = stems_bytes();

  std::mutex lock;
  std::condition_variable settled;
  std::optional<Json> first;
  // The reply arrives through the callback while the test goes on, so `first` is guarded by the
  // mutex. The callback refers to locals of this test, which is why the reply is awaited before
  // moving on.
  harness_.start({.name = "separate_bed", .args = {{"id", "film"}}}, [&](Reply reply) {
    std::lock_guard<std::mutex> held(lock);
    first = reply_json(reply);
    settled.notify_all();
  });
  FirstEvent().wait(harness_.emitter);
  // The cancel command answers ok by itself. That the job was stopped is told by the job's own
  // reply, awaited next.
  EXPECT_EQ(reply_json(harness_.invoke("auto_cancel", Json::object())), Json({{"ok", nullptr}}));
  {
    std::unique_lock<std::mutex> held(lock);
    // The predicate is checked before sleeping, so a reply that came earlier is not missed.
    ASSERT_TRUE(settled.wait_for(held, std::chrono::seconds(120), [&] { return first.has_value(); }));
  }
  EXPECT_EQ(*first, Json({{"err", {{"code", "cancelled"}}}}));
  // The tools must have ended by the time the reply is given, not some time later.
  EXPECT_TRUE(children().empty()) << "a tool outlived the job";
  EXPECT_EQ(stems_bytes(), before);
  EXPECT_TRUE(passing_folders(project()).empty());

  // Back to back: the second stops the first, then installs complete stems.
  first.reset();
  // Without this, the wait below would find an event of the first round and return before the new
  // job has started.
  harness_.emitter.clear();
  harness_.start({.name = "separate_bed", .args = {{"id", "film"}}}, [&](Reply reply) {
    std::lock_guard<std::mutex> held(lock);
    first = reply_json(reply);
    settled.notify_all();
  });
  FirstEvent().wait(harness_.emitter);
  // Started while the other job is running, and waits for its own reply. By then the older job
  // must have given way and answered "cancelled".
  const Json second = reply_json(separate());
  {
    std::unique_lock<std::mutex> held(lock);
    ASSERT_TRUE(settled.wait_for(held, std::chrono::seconds(120), [&] { return first.has_value(); }));
  }
  EXPECT_EQ(*first, Json({{"err", {{"code", "cancelled"}}}}));
  EXPECT_EQ(second, Json({{"ok", "ready"}}));
  EXPECT_EQ(testing::folder_names(project() / "stems").size(), 4u);
  EXPECT_NE(testing::read_bytes(project() / "stems" / "original.json"), "old record\n");
  EXPECT_TRUE(passing_folders(project()).empty());
}

class StemsFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = scratch_.path() / "p";
    fs::create_directories(project_);
  }
  // Each file holds the mark and its own name, so the bytes show which set a file came from and
  // whether two files were mixed up.
  void fill(const fs::path& folder, const std::string& mark) {
    put(folder / "original.json", mark);
    for (std::string_view name : kStemFiles) put(folder / name, mark + std::string(name));
  }
  std::map<std::string, std::string> bytes(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& name : testing::folder_names(folder)) {
      // The removal test puts a folder among the stems; it has no bytes to read and is left out.
      if (!fs::is_directory(folder / name)) found[name] = testing::read_bytes(folder / name);
    }
    return found;
  }
  fs::path work() const { return project_ / (".separate-" + pid_text()); }
  test::ScratchFolder scratch_;
  fs::path project_;
};

TEST_F(StemsFolders, SwapFailuresKeepTheOldStems) {
  struct Case {
    const char* what;
    std::string failing;  // the rename target that fails
    bool work_kept;
  };
  // The first case fails while the old stems are still in place, so the new ones stay in the work
  // folder. The second fails after the old stems were set aside: they have to be put back, and the
  // work folder is gone afterwards.
  for (const Case& c : {Case{"setting the old stems aside", ".separate-old-", true},
                        Case{"installing the new stems", "stems", false}}) {
    SCOPED_TRACE(c.what);
    fill(project_ / "stems", "old ");
    fill(work(), "new ");
    const auto old = bytes(project_ / "stems");
    // A leftover aside folder of a crashed run with this pid goes first.
    fill(project_ / (".separate-old-" + pid_text()), "crashed ");
    Status swapped;
    {
      // Only the first rename onto that name fails: putting the old stems back succeeds.
      DiskFault fault(DiskCall::Rename, [&, taken = false](const fs::path& to) mutable {
        // In the second case two renames end on "stems": the new stems moving in, which fails, and
        // the old ones moving back, which `taken` lets through.
        if (taken || to.filename().string().rfind(c.failing, 0) != 0) return false;
        return taken = true;
      });
      swapped = swap_in_stems(project_, work());
    }
    ASSERT_FALSE(swapped);
    EXPECT_EQ(error_code(swapped.error().code), "file.writeFailed");
    EXPECT_EQ(swapped.error().params["file"], "stems");
    EXPECT_EQ(bytes(project_ / "stems"), old);
    EXPECT_EQ(fs::exists(work()), c.work_kept);
    EXPECT_FALSE(fs::exists(project_ / (".separate-old-" + pid_text())));
    // The first case leaves its work folder behind; the next has to start without it.
    fs::remove_all(work());
  }
  // And with nothing failing, the new stems replace the old.
  fill(work(), "new ");
  fill(project_ / (".separate-old-" + pid_text()), "crashed ");
  ASSERT_TRUE(swap_in_stems(project_, work()));
  EXPECT_EQ(testing::read_bytes(project_ / "stems" / "original.json"), "new ");
  // Nothing but the stems remains: the work folder has become them, and the aside folder is gone
  // along with the crashed run's leftover.
  EXPECT_EQ(testing::folder_names(project_), (std::set<std::string>{"stems"}));
}

TEST_F(StemsFolders, RemovalSetsTheStemsAsideOrLeavesThemWhole) {
  // Nothing to remove.
  EXPECT_TRUE(remove_separated(project_));
  EXPECT_EQ(separated_size(project_), 0u);

  fill(project_ / "stems", "abc");
  fs::create_directories(project_ / "stems" / "sub");
  put(project_ / "stems" / "sub" / "inner", std::string(1000, 'x'));
  fs::create_symlink(project_ / "stems" / "original.json", project_ / "stems" / "link");
  // The record "abc", and "abc" + each stem's name.
  EXPECT_EQ(separated_size(project_), 3u + 22u + 22u + 24u);

  const auto before = bytes(project_ / "stems");
  {
    // Removal begins by renaming the stems folder. When that fails nothing has been deleted yet,
    // and the stems must be found whole.
    DiskFault fault(DiskCall::Rename, name_holds(".separate-gone-"));
    const auto removed = remove_separated(project_);
    ASSERT_FALSE(removed);
    EXPECT_EQ(error_code(removed.error().code), "file.busy");
    EXPECT_EQ(removed.error().params["file"], "stems");
    EXPECT_TRUE(removed.error().params.contains("detail"));
  }
  EXPECT_EQ(bytes(project_ / "stems"), before);

  // A folder cannot be renamed onto one that has files in it, so a leftover of this name has to be
  // cleared before the stems can be set aside.
  fill(project_ / (".separate-gone-" + pid_text()), "interrupted ");
  EXPECT_TRUE(remove_separated(project_));
  EXPECT_TRUE(testing::folder_names(project_).empty());
}

TEST_F(SeparateBed, SizeAndDeleteAnswerThroughTheirCommands) {
  manage();
  EXPECT_EQ(reply_json(harness_.invoke("separated_size", Json{{"id", "film"}})), Json({{"ok", 0}}));
  EXPECT_EQ(reply_json(harness_.invoke("delete_separated", Json{{"id", "film"}})), Json({{"ok", "none"}}));
  old_stems();
  EXPECT_GT(reply_json(harness_.invoke("separated_size", Json{{"id", "film"}}))["ok"].get<int>(), 0);
  {
    // The claim lasts to the end of this block. While it is held the deletion is refused and the
    // stems stay; once it is released the same command succeeds.
    auto claim = claim_project(*harness_.state().get<Studio>(), "film");
    ASSERT_TRUE(claim);
    EXPECT_EQ(reply_json(harness_.invoke("delete_separated", Json{{"id", "film"}})),
              Json({{"err", {{"code", "project.busy"}}}}));
    EXPECT_TRUE(fs::exists(project() / "stems"));
  }
  EXPECT_EQ(reply_json(harness_.invoke("delete_separated", Json{{"id", "film"}})), Json({{"ok", "none"}}));
  EXPECT_FALSE(fs::exists(project() / "stems"));
}

}  // namespace
}  // namespace dubdesk::separation_test
