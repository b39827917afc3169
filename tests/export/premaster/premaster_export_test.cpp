// export_premaster through the dispatcher over a real project (a stereo picture with sound,
// an audible original bed, two roles, separated stems): the answer, the folder and its
// files, every WAV's head against the manifest, the stems adding up, the manifest, the
// originals withheld or delivered, repeats, the refusals, and the commit refusing a
// project changed while a stand-in tool holds a decoder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio_file/f32_wav_file.hpp"
#include "auto/auto_state.hpp"
#include "auto/catalogue.hpp"
#include "core/file_stamp.hpp"
#include "core/job/job_kinds.hpp"
#include "core/temp_names.hpp"
#include "export/commands.hpp"
#include "export/plan_fixture.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "journal/disk_faults.hpp"
#include "library/studio.hpp"
#include "project/project_claim.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk::premaster_export_test {
namespace {

namespace fs = std::filesystem;
using testing::MediaShelf;

std::string mix_text(const std::string& kind, bool mute) {
  return R"({"v":1,"layout":"stereo","bed":{"kind":")" + kind + R"(","db":-3.0,"mute":)" +
         (mute ? "true" : "false") +
         R"(,"duck":{"on":false,"depth":12.0,"attack":200.0,"hold":150.0,"release":500.0,"band":"full"}},)"
         R"("roles":{},"dialogue":{"db":-2.0},"master":{"db":-1.0},"clips":{}})";
}

std::string known_model() {
  const CataloguePack pack = model_pack(builtin_catalogue(), "separate").value();
  for (const auto& file : pack.files) {
    if (file->name == "htdemucs.onnx") return file->sha256;
  }
  ADD_FAILURE() << "no separation model in the catalogue";
  return {};
}

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

std::vector<float> samples_of(const fs::path& file) {
  const std::string bytes = testing::read_bytes(file);
  if (bytes.size() < kFloatWavHeadBytes) return {};
  std::vector<float> out((bytes.size() - kFloatWavHeadBytes) / 4);
  std::memcpy(out.data(), bytes.data() + kFloatWavHeadBytes, out.size() * 4);
  return out;
}

// Every entry under the folder with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> tree_of(const fs::path& folder) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    tree[entry.path().lexically_relative(folder).string()] = {
        entry.is_regular_file() ? entry.file_size() : 0, entry.last_write_time()};
  }
  return tree;
}

class PremasterExport : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_plan_project(dir_, folder_);
    const fs::path& tool = MediaShelf::get().tool;
    dir_.write(folder_ / "script.json",
               R"({"fps":24,"roles":[{"id":"r1","name":"Anna Maria"},{"id":"r2"}],"lines":[)"
               R"({"id":"L1","roleId":"r1"},{"id":"L2","roleId":"r1"},{"id":"L3","roleId":"r2"}]})");
    dir_.write(folder_ / "film.json", R"({"frames":48,"fps":24,"timecode":"10:00:00:00"})");
    // L1 (r1) a 1 s tone from 0.5 s, L3 (r2) another from 0.5 s for 1.5 s: past the film.
    for (const auto& [line, args] : {std::pair{"L1", "sine=f=440:r=48000:d=1"}, std::pair{"L3", "sine=f=660:r=48000:d=1.5"}}) {
      ASSERT_TRUE(FfmpegRun(tool, {"-y", "-f", "lavfi", "-i", args, "-c:a", "pcm_s24le",
                                   (folder_ / "processed" / (std::string(line) + ".wav")).string()})
                      .run());
    }
    dir_.write(folder_ / "processed/cues.json",
               R"({"created":"2026-01-01","cues":[)" + testing::cue_text("L1", "L1-t1.wav", "r1") + "," +
                   testing::cue_text("L3", "L3-t1.wav", "r2") + "]}");
    MediaShelf::get().copy("sound.mp4", folder_ / "picture.mp4");
    dir_.write(folder_ / "mix.json", mix_text("original", false));
    // The separated stems: 0.8 s at 44.1 kHz, decoded to the programme's length.
    fs::create_directories(folder_ / "stems");
    for (const char* stem : {"original-music.flac", "original-effects.flac", "original-voice.flac"}) {
      ASSERT_TRUE(FfmpegRun(tool, {"-y", "-f", "lavfi", "-i", "sine=f=220:r=44100:d=0.8", "-ac", "2",
                                   (folder_ / "stems" / stem).string()})
                      .run());
    }
    write_record(ready_source(), 48000);
    // The tool is a stand-in that, while "hold" exists, stops each run whose arguments hold
    // the text in "pattern" until "go" exists, telling of it by "held"; every run is the
    // real tool's then.
    const fs::path stand_in = dir_ / "tool/ffmpeg";
    const auto quoted = [this](const char* name) { return "'" + (dir_ / name).string() + "'"; };
    dir_.write(stand_in, "#!/bin/sh\nif [ -e " + quoted("hold") + " ]; then\n  case \"$*\" in *\"$(cat " +
                             quoted("pattern") + ")\"*)\n    touch " + quoted("held") + "\n    while [ ! -e " +
                             quoted("go") + " ]; do sleep 0.02; done;;\n  esac\nfi\nexec '" + tool.string() +
                             "' \"$@\"\n");
    fs::permissions(stand_in, fs::perms::owner_all);
    studio_ = std::make_shared<Studio>(dir_ / "settings.json", dir_.path(), Result<fs::path>(stand_in),
                                       dir_ / "library");
    harness_.state().manage(studio_);
    harness_.state().manage(std::make_shared<Auto>(dir_ / "models", dir_ / "settings.json", dir_ / "models"));
    harness_.state().manage(std::make_shared<JobKinds>());
    install_export(table_);
  }

  std::string ready_source() const { return "picture.mp4:0:" + file_stamp(folder_ / "picture.mp4"); }
  void write_record(const std::string& source, int length) const {
    dir_.write(folder_ / "stems/original.json", R"({"v":1,"source":")" + source + R"(","model":")" +
                                                     known_model() + R"(","length":)" + std::to_string(length) + "}");
  }

  Json call(const fs::path& parent) {
    harness_.dialogs.answer(parent);
    return testing::reply_json(harness_.invoke("export_premaster", Json{{"id", "film"}, {"title", "Premaster"}}));
  }
  static std::string code(const Json& reply) {
    return reply.contains("ok") ? "ok" : reply["err"]["code"].get<std::string>();
  }

  void hold_decoders(const std::string& pattern) const { dir_.write(dir_ / "pattern", pattern); }
  // Runs the export; once a decoder is held, `change` runs and the decoder goes on.
  Json call_changing(const fs::path& parent, const std::function<void()>& change) {
    dir_.write(dir_ / "hold", "");
    harness_.dialogs.answer(parent);
    std::promise<Reply> replied;
    harness_.start({"export_premaster", Json{{"id", "film"}, {"title", "Premaster"}}},
                   [&replied](Reply reply) { replied.set_value(std::move(reply)); });
    for (int i = 0; i < 3000 && !fs::exists(dir_ / "held"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(dir_ / "held")) << "no decoder was held";
    change();
    dir_.write(dir_ / "go", "");
    Json reply = testing::reply_json(replied.get_future().get());
    fs::remove(dir_ / "hold");
    fs::remove(dir_ / "held");
    fs::remove(dir_ / "go");
    return reply;
  }

  testing::TempFolder dir_;
  fs::path folder_ = dir_ / "library/film";
  fs::path out_ = dir_ / "out";
  std::shared_ptr<Studio> studio_;
  CommandTable table_;
  testing::InvokeHarness harness_{&table_};
};

TEST_F(PremasterExport, DeliversTheStemsTheOriginalsAndTheManifest) {
  const Json reply = call(out_);
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  const Json& got = reply["ok"];
  const fs::path premaster = out_ / "film-stems";
  EXPECT_EQ(keys_of(got), (std::vector<std::string>{"dir", "roles", "bed", "originals", "withheld", "seconds", "fingerprint"}));
  EXPECT_EQ(got["dir"], premaster.string());
  EXPECT_EQ(got["roles"], 2);
  EXPECT_EQ(got["bed"], true);
  EXPECT_EQ(got["originals"], 2);
  EXPECT_EQ(got["withheld"], nullptr);
  EXPECT_EQ(got["fingerprint"].get<std::string>().size(), 40u);

  EXPECT_EQ(testing::folder_names(out_), (std::set<std::string>{"film-stems"}));
  EXPECT_EQ(testing::folder_names(premaster),
            (std::set<std::string>{"roles", "dialogue.wav", "bed.wav", "original-music.wav",
                                   "original-effects.wav", "manifest.json"}));
  EXPECT_EQ(testing::folder_names(premaster / "roles"), (std::set<std::string>{"r1_Anna_Maria.wav", "r2.wav"}));

  const Json manifest = read_json_file(premaster / "manifest.json").value().value();
  EXPECT_EQ(keys_of(manifest),
            (std::vector<std::string>{"kind", "project", "created", "fingerprint", "renderer", "rate", "layout",
                                      "channels", "format", "samples", "seconds", "start", "stage", "sums",
                                      "mutedRoles", "stems", "originals"}));
  EXPECT_EQ(manifest["kind"], "premaster-stems");
  EXPECT_EQ(manifest["project"], "film");
  EXPECT_EQ(manifest["fingerprint"], got["fingerprint"]);
  EXPECT_EQ(manifest["renderer"], 1);
  EXPECT_EQ(manifest["rate"], 48000);
  EXPECT_EQ(manifest["layout"], "stereo");
  EXPECT_EQ(manifest["channels"], 2);
  EXPECT_EQ(manifest["format"], "wav, 32-bit float");
  // L3 ends at 2 s, past the film's second.
  const std::uint64_t samples = manifest["samples"];
  EXPECT_EQ(samples, 96000u);
  EXPECT_EQ(manifest["seconds"], 2.0);
  EXPECT_EQ(got["seconds"], manifest["seconds"]);
  EXPECT_EQ(compact(manifest["start"]), R"({"sample":0,"timecode":"10:00:00:00"})");
  EXPECT_EQ(manifest["stage"], "premaster: the mix with its master trim, before the delivery profile's gain and limiter");
  EXPECT_EQ(compact(manifest["sums"]), R"([["roles/*","bed.wav"],["dialogue.wav","bed.wav"]])");
  EXPECT_EQ(manifest["mutedRoles"], Json::array());
  std::vector<std::string> stems;
  for (const Json& entry : manifest["stems"]) {
    EXPECT_EQ(keys_of(entry), (std::vector<std::string>{"file", "kind", "role", "peak"}));
    stems.push_back(entry["file"].get<std::string>() + " " + entry["kind"].get<std::string>() + " " + compact(entry["role"]));
  }
  EXPECT_EQ(stems, (std::vector<std::string>{
                       "bed.wav bed null", "dialogue.wav dialogue null",
                       R"(roles/r1_Anna_Maria.wav role {"id":"r1","name":"Anna Maria"})",
                       R"(roles/r2.wav role {"id":"r2","name":""})", "original-music.wav original-music null",
                       "original-effects.wav original-effects null"}));
  const Json& originals = manifest["originals"];
  EXPECT_EQ(keys_of(originals), (std::vector<std::string>{"files", "withheld", "separatedBy", "note"}));
  EXPECT_EQ(compact(originals["files"]), R"(["original-music.wav","original-effects.wav"])");
  EXPECT_EQ(originals["withheld"], nullptr);
  EXPECT_EQ(originals["separatedBy"], known_model());
  EXPECT_TRUE(originals["note"].get<std::string>().starts_with("The original's music and effects as separated"));

  // Every WAV: the 94-byte float head of the manifest's length, its peak as listed.
  for (const Json& entry : manifest["stems"]) {
    const std::string file = entry["file"];
    SCOPED_TRACE(file);
    const std::string bytes = testing::read_bytes(premaster / file);
    ASSERT_EQ(bytes.size(), kFloatWavHeadBytes + samples * 8);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(u32_at(bytes, 4), samples * 8 + 86);
    EXPECT_EQ(bytes.substr(12, 4), "JUNK");
    EXPECT_EQ(u32_at(bytes, 56) & 0xFFFF, 3u);
    EXPECT_EQ(u32_at(bytes, 58) & 0xFFFF, 2u);
    EXPECT_EQ(u32_at(bytes, 60), 48000u);
    EXPECT_EQ(u32_at(bytes, 82), samples);
    EXPECT_EQ(bytes.substr(86, 4), "data");
    EXPECT_EQ(u32_at(bytes, 90), samples * 8);
    float peak = 0;
    for (const float s : samples_of(premaster / file)) peak = std::max(peak, std::abs(s));
    ASSERT_GT(peak, 0.0f);
    EXPECT_EQ(entry["peak"], std::round(std::log10(static_cast<double>(peak)) * 20 * 10) / 10);
  }
  // The tool reads them as written.
  const fs::path raw = dir_ / "dialogue.raw";
  ASSERT_TRUE(FfmpegRun(MediaShelf::get().tool, {"-y", "-i", (premaster / "dialogue.wav").string(), "-f", "f32le", raw.string()}).run());
  EXPECT_EQ(testing::read_bytes(raw), testing::read_bytes(premaster / "dialogue.wav").substr(kFloatWavHeadBytes));

  // The role stems add up to the dialogue.
  const std::vector<float> dialogue = samples_of(premaster / "dialogue.wav");
  const std::vector<float> r1 = samples_of(premaster / "roles/r1_Anna_Maria.wav");
  const std::vector<float> r2 = samples_of(premaster / "roles/r2.wav");
  double worst = 0;
  for (std::size_t i = 0; i < dialogue.size(); ++i) worst = std::max(worst, std::abs(double{r1[i]} + r2[i] - dialogue[i]));
  EXPECT_LT(worst, 1e-5);

  // Progress: "export" events of stage "stems" rising to 0.95 while the stems render, the
  // originals' at 0.95, then the stems' 0.97 and 1.
  std::vector<double> done;
  std::vector<std::string> stages;
  for (const auto& event : harness_.emitter.events()) {
    ASSERT_EQ(event.name, "job");
    EXPECT_EQ(event.payload["kind"], "export");
    EXPECT_EQ(event.payload["project"], "film");
    const std::string stage = event.payload["stage"];
    if (stages.empty() || stages.back() != stage) stages.push_back(stage);
    done.push_back(event.payload["done"].get<double>());
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"stems", "originals", "stems"}));
  ASSERT_GE(done.size(), 3u);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_DOUBLE_EQ(done[done.size() - 3], 0.95);
  EXPECT_DOUBLE_EQ(done[done.size() - 2], 0.97);
  EXPECT_DOUBLE_EQ(done.back(), 1.0);
}

TEST_F(PremasterExport, WithholdsTheOriginalsAndTheBedAsTheMixSays) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    Json withheld;
    bool bed;
  };
  const std::vector<Case> cases = {
      {"a music-and-effects bed", [this] { dir_.write(folder_ / "mix.json", mix_text("me", false)); }, "noBed", true},
      {"a muted bed", [this] { dir_.write(folder_ / "mix.json", mix_text("original", true)); }, "noBed", false},
      {"stems of another source",
       [this] {
         dir_.write(folder_ / "mix.json", mix_text("original", false));
         write_record("film.mov:0:1:1", 48000);
       },
       "stale", true},
      {"no separation", [this] { fs::remove_all(folder_ / "stems"); }, "none", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    const fs::path parent = dir_ / c.name;
    const Json reply = call(parent);
    ASSERT_TRUE(reply.contains("ok")) << compact(reply);
    EXPECT_EQ(reply["ok"]["withheld"], c.withheld);
    EXPECT_EQ(reply["ok"]["originals"], 0);
    EXPECT_EQ(reply["ok"]["bed"], c.bed);
    const fs::path premaster = parent / "film-stems";
    std::set<std::string> files = {"roles", "dialogue.wav", "manifest.json"};
    if (c.bed) files.insert("bed.wav");
    EXPECT_EQ(testing::folder_names(premaster), files);
    const Json manifest = read_json_file(premaster / "manifest.json").value().value();
    EXPECT_EQ(compact(manifest["originals"]["files"]), "[]");
    EXPECT_EQ(manifest["originals"]["withheld"], c.withheld);
    EXPECT_EQ(manifest["originals"]["separatedBy"], nullptr);
    EXPECT_EQ(compact(manifest["sums"]),
              c.bed ? R"([["roles/*","bed.wav"],["dialogue.wav","bed.wav"]])" : R"([["roles/*"],["dialogue.wav"]])");
  }
}

TEST_F(PremasterExport, AMutedRoleIsSilentAndListed) {
  dir_.write(folder_ / "mix.json",
             R"({"v":1,"layout":"mono","bed":{"kind":"original","db":-3.0,"mute":false,)"
             R"("duck":{"on":false,"depth":12.0,"attack":200.0,"hold":150.0,"release":500.0,"band":"full"}},)"
             R"("roles":{"r2":{"db":0.0,"mute":true,"pan":0.0}},"dialogue":{"db":0.0},"master":{"db":0.0},"clips":{}})");
  const Json reply = call(out_);
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  EXPECT_EQ(reply["ok"]["roles"], 1);
  EXPECT_EQ(testing::folder_names(out_ / "film-stems/roles"), (std::set<std::string>{"r1_Anna_Maria.wav"}));
  const Json manifest = read_json_file(out_ / "film-stems/manifest.json").value().value();
  EXPECT_EQ(manifest["mutedRoles"], parse(R"(["r2"])"));
  EXPECT_EQ(manifest["channels"], 1);
  // r2's clip to 2 s does not count: the film and r1's clip end by 1.5 s.
  EXPECT_LT(manifest["samples"].get<std::uint64_t>(), 96000u);
  EXPECT_EQ(samples_of(out_ / "film-stems/dialogue.wav"), samples_of(out_ / "film-stems/roles/r1_Anna_Maria.wav"));
}

TEST_F(PremasterExport, ARepeatReplacesItsOwnFolderAndNothingElse) {
  ASSERT_EQ(code(call(out_)), "ok");
  dir_.write(out_ / "film-stems/stray.txt", "left by the user in an earlier premaster");
  dir_.write(out_ / "neighbour/keep.txt", "keep");
  const Json again = call(out_);
  ASSERT_EQ(code(again), "ok") << compact(again);
  EXPECT_EQ(again["ok"]["dir"], (out_ / "film-stems").string());
  EXPECT_EQ(testing::folder_names(out_), (std::set<std::string>{"film-stems", "neighbour"}));
  EXPECT_FALSE(fs::exists(out_ / "film-stems/stray.txt"));
  EXPECT_TRUE(fs::exists(out_ / "neighbour/keep.txt"));

  // A leftover staging folder of this process is cleared first.
  dir_.write(out_ / temp_name("film-stems.export") / "old.wav", "old");
  ASSERT_EQ(code(call(out_)), "ok");
  EXPECT_EQ(testing::folder_names(out_), (std::set<std::string>{"film-stems", "neighbour"}));
}

TEST_F(PremasterExport, RefusesAFolderOfThatNameItDidNotMake) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases = {
      {"files of the user's", [this](const fs::path& d) { dir_.write(d / "mine.wav", "mine"); }},
      {"a manifest of another kind", [this](const fs::path& d) { dir_.write(d / "manifest.json", R"({"kind":"voices"})"); }},
      {"a file by that name", [this](const fs::path& d) { dir_.write(d, "a file"); }},
      {"an empty folder", [](const fs::path& d) { fs::create_directories(d); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path parent = dir_ / c.name;
    const fs::path taken = parent / "film-stems";
    c.make(taken);
    const auto before = fs::is_directory(taken) ? tree_of(taken) : decltype(tree_of(taken)){};
    const Json reply = call(parent);
    EXPECT_EQ(compact(reply), R"({"err":{"code":"delivery.folderTaken","params":{"folder":")" + taken.string() + R"("}}})");
    EXPECT_EQ(testing::folder_names(parent), (std::set<std::string>{"film-stems"}));
    if (fs::is_directory(taken)) EXPECT_EQ(tree_of(taken), before);
  }
  EXPECT_TRUE(harness_.emitter.events().empty());
}

TEST_F(PremasterExport, RefusesInOrderAndLeavesNothing) {
  const fs::path inside = folder_ / "out";
  fs::create_directories(dir_ / "links");
  fs::create_directory_symlink(folder_, dir_ / "links/into-film");
  struct Case {
    const char* name;
    std::function<void()> setup;
    fs::path parent;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"the project folder", nullptr, folder_, "delivery.ownFolder"},
      {"a folder inside it", nullptr, inside, "delivery.ownFolder"},
      {"a link into it", nullptr, dir_ / "links/into-film/deep", "delivery.ownFolder"},
      {"no clip placed",
       [this] { dir_.write(folder_ / "processed/cues.json", R"({"created":"2026-01-01","cues":[]})"); },
       dir_ / "never", "delivery.notProcessed"},
      {"no project", [this] { fs::rename(folder_, dir_ / "moved"); }, dir_ / "never", "project.missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setup) c.setup();
    const Json reply = call(c.parent);
    EXPECT_EQ(code(reply), c.code) << compact(reply);
    if (c.code == "delivery.ownFolder") EXPECT_FALSE(reply["err"].contains("params"));
  }
  EXPECT_FALSE(fs::exists(dir_ / "never"));
  EXPECT_TRUE(harness_.emitter.events().empty());
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

TEST_F(PremasterExport, CancelledOrBusyOrBadlyTitled) {
  harness_.dialogs.cancel();
  EXPECT_EQ(compact(testing::reply_json(harness_.invoke("export_premaster", Json{{"id", "film"}, {"title", "Premaster"}}))),
            R"({"ok":null})");
  EXPECT_EQ(compact(testing::reply_json(harness_.invoke("export_premaster", Json{{"id", "film"}, {"title", "two\nlines"}}))),
            R"({"err":{"code":"request.invalid","params":{"detail":"a dialog title is one line of up to 120 characters"}}})");
  {
    auto claim = claim_project(*studio_, "film");
    ASSERT_TRUE(claim);
    EXPECT_EQ(code(call(out_)), "project.busy");
  }
  EXPECT_TRUE(harness_.emitter.events().empty());
  EXPECT_FALSE(fs::exists(out_));
  // The cancelled export took no claim: another one runs.
  EXPECT_EQ(code(call(out_)), "ok");
  // The dialog starts in the project's origin folder.
  dir_.write(folder_ / "project.json", R"({"id":"film","title":"Film","kind":"video","origin":")" + dir_.path().string() + R"("})");
  ASSERT_EQ(code(call(out_)), "ok");
  EXPECT_EQ(harness_.dialogs.requests().back().start_folder, dir_.path());
  EXPECT_EQ(harness_.dialogs.requests().back().title, "Premaster");
}

TEST_F(PremasterExport, RefusesAProjectChangedDuringTheRender) {
  ASSERT_EQ(code(call(out_)), "ok");
  const auto earlier = tree_of(out_ / "film-stems");
  hold_decoders("f32le");
  const Json stale = call_changing(out_, [this] {
    dir_.write(folder_ / "mix.json", mix_text("original", false).replace(mix_text("original", false).find("-3.0"), 4, "-9.0"));
  });
  EXPECT_EQ(compact(stale), R"({"err":{"code":"mix.stale"}})");
  EXPECT_EQ(tree_of(out_ / "film-stems"), earlier);
  EXPECT_EQ(testing::folder_names(out_), (std::set<std::string>{"film-stems"}));
}

TEST_F(PremasterExport, ASeparationRedoneMattersOnlyWithTheOriginals) {
  // Held in the decode of the first original: the record was read before.
  hold_decoders("original-music.flac");
  const Json with = call_changing(out_, [this] { write_record(ready_source(), 96000); });
  EXPECT_EQ(compact(with), R"({"err":{"code":"mix.stale"}})");
  EXPECT_FALSE(fs::exists(out_ / "film-stems"));

  // Stale stems deliver no originals: the bed's decoder is held instead.
  write_record("film.mov:0:1:1", 48000);
  hold_decoders("f32le");
  const Json without = call_changing(out_, [this] { write_record("film.mov:0:1:1", 96000); });
  ASSERT_EQ(code(without), "ok") << compact(without);
  EXPECT_EQ(without["ok"]["withheld"], "stale");
}

TEST_F(PremasterExport, AFailedExchangeLeavesTheEarlierFolder) {
  // No folder yet: the staging folder cannot take the destination's name.
  {
    journal_test::DiskFault stuck(journal_test::DiskCall::Rename, journal_test::name_holds("film-stems"), EIO);
    const Json reply = call(out_);
    EXPECT_EQ(code(reply), "file.writeFailed");
    EXPECT_EQ(reply["err"]["params"]["file"], "film-stems");
    EXPECT_GE(stuck.failures(), 1);
  }
  EXPECT_TRUE(testing::folder_names(out_).empty());
  // An earlier premaster held by another program: it stays as it was.
  ASSERT_EQ(code(call(out_)), "ok");
  const auto earlier = tree_of(out_ / "film-stems");
  {
    journal_test::DiskFault busy(journal_test::DiskCall::Rename, journal_test::name_holds("film-stems"), EBUSY);
    const Json reply = call(out_);
    EXPECT_EQ(code(reply), "file.busy");
    EXPECT_EQ(keys_of(reply["err"]["params"]), (std::vector<std::string>{"file", "detail"}));
    EXPECT_EQ(reply["err"]["params"]["file"], "film-stems");
  }
  EXPECT_EQ(tree_of(out_ / "film-stems"), earlier);
  EXPECT_EQ(testing::folder_names(out_), (std::set<std::string>{"film-stems"}));
}

// Cancelled while an original is decoded: "cancelled", the earlier delivery of that name
// byte for byte as it was, and no staging folder beside it.
TEST_F(PremasterExport, ACancelLeavesTheEarlierDelivery) {
  ASSERT_EQ(code(call(out_)), "ok");
  const testing::FolderTree before = testing::tree_of(out_);
  const std::string manifest = testing::read_bytes(out_ / "film-stems/manifest.json");
  hold_decoders("original-music.flac");
  const Json cancelled = call_changing(out_, [this] {
    EXPECT_EQ(compact(testing::reply_json(harness_.invoke("export_cancel"))), R"({"ok":null})");
  });
  EXPECT_EQ(compact(cancelled), R"({"err":{"code":"cancelled"}})");
  EXPECT_EQ(testing::tree_of(out_), before);
  EXPECT_EQ(testing::read_bytes(out_ / "film-stems/manifest.json"), manifest);
  EXPECT_EQ(testing::folder_names(out_), std::set<std::string>{"film-stems"});
  EXPECT_TRUE(claim_project(*studio_, "film")) << "the project was left claimed";
}

}  // namespace
}  // namespace dubdesk::premaster_export_test
