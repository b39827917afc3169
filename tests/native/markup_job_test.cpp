// The dialogue markup job through the command harness, on the real parts: the tool decodes
// sources made with lavfi, the tiny detector and crafted recogniser hear them, this test
// program started again with "--diarize" is the worker on the tiny speaker graphs, and the
// library's extractor gives the lines' voices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "auto/auto_state.hpp"
#include "auto/commands.hpp"
#include "auto/track_recognizers.hpp"
#include "core/digest.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "infer/whisper_shim.hpp"
#include "library/project_record.hpp"
#include "native/speaker_fixtures.hpp"
#include "native/t5_fixture.hpp"
#include "native/tiny_models.hpp"
#include "native/translator_files.hpp"
#include "support/fake_whisper.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/media_files.hpp"
#include "support/recorded_answers.hpp"
#include "support/temp_folder.hpp"
#include "support/worker_run.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

constexpr const char* kSegmentation = "pyannote-segmentation-3.0.onnx";
constexpr const char* kEmbedding = "3dspeaker_speech_campplus_sv_en_voxceleb_16k.onnx";
const std::vector<std::string> kTranslation = {"madlad400-3b-mt-q4k.gguf", "madlad400-3b-mt-tokenizer.json",
                                               "madlad400-3b-mt-config.json"};

// The processes whose parent is this one, zombies included.
std::vector<int> child_processes() {
  std::vector<int> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("PPid:") && std::stoi(line.substr(5)) == ::getpid()) {
        children.push_back(std::stoi(entry.path().filename().string()));
      }
    }
  }
  return children;
}

// A file of `length` bytes holding nothing: only presence and length are checked.
void sparse_file(const fs::path& file, std::uintmax_t length) {
  std::ofstream(file).close();
  fs::resize_file(file, length);
}

// Every entry of the folder with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> listing(const fs::path& folder) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    out[entry.path().string()] = {entry.is_regular_file() ? entry.file_size() : 0, entry.last_write_time()};
  }
  return out;
}

class MarkupJob : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    models_ = new TempFolder;
    // Two sentences, so the speaker turns under them may part them.
    for (const auto& [file, language] : {std::pair{"recognizer.bin", "de"}, std::pair{"recognizer-uk.bin", "uk"}}) {
      testing::run_generator("whisper_model.py", testing::quoted((*models_ / file).string()) +
                                                     " --type q8_0 --language-id " +
                                                     std::to_string(whisper_lang_id(language)) +
                                                     " --end 600 --words ' Hi.' ' Yes.'");
    }
    testing::make_detector(*models_ / "everywhere.bin", "everywhere");
    testing::make_detector(*models_ / "nowhere.bin", "nowhere");
    testing::make_speaker_model(*models_ / "segmentation.onnx", "segmentation");
    testing::make_speaker_model(*models_ / "embedding.onnx", "embedding");
  }
  static void TearDownTestSuite() {
    delete models_;
    models_ = nullptr;
  }

  // A studio over the scratch folder with the real tool, and the film project "film-1".
  void SetUp() override {
    install_auto(table_);
    harness_.state().manage(testing::folder_studio(scratch_.path(), Result<fs::path>(test::real_ffmpeg())));
    testing::write_project_record(scratch_.path(), "film-1");
    set_kind("film");
    harness_.emitter.set_listener([this](const testing::EmittedEvent& event) {
      if (event.name == "job" && on_job_) on_job_(event.payload);
    });
  }

  // The models folder with the turbo model (recognizer_) and the given detector; the
  // translation files are translator_'s when it is set; every other file of the catalogue
  // is listed at 1000 bytes, absent but for the translation files named, which are sparse
  // files of that length.
  void start(const std::string& detector, const std::vector<std::string>& present_translation = {},
             const WhisperShim& recognizer = linked_whisper_shim()) {
    fs::create_directories(models());
    CataloguePack pack{"turbo", "MIT", {}};
    const auto add = [&](const std::string& name, const fs::path& source) {
      std::uint64_t length = 1000;
      std::string digest(64, 'a');
      if (!source.empty()) {
        fs::copy_file(source, models() / name);
        const std::string bytes = testing::read_bytes(models() / name);
        length = bytes.size();
        Sha256 sha;
        sha.update(bytes);
        digest = sha.finish_hex();
      }
      pack.files.push_back(
          std::make_shared<const ModelFile>(ModelFile{name, "https://127.0.0.1/" + name, digest, length}));
    };
    add(std::string(kTurboModelFile), *models_ / recognizer_);
    add(std::string(kLargeModelFile), {});
    add(std::string(kVadModelFile), *models_ / detector);
    add(kSegmentation, *models_ / "segmentation.onnx");
    add(kEmbedding, *models_ / "embedding.onnx");
    for (const std::string& name : kTranslation) {
      add(name, translator_.empty() ? fs::path() : translator_ / name);
      if (std::find(present_translation.begin(), present_translation.end(), name) != present_translation.end()) {
        sparse_file(models() / name, 1000);
      }
    }
    automation_ = std::make_shared<Auto>(scratch_ / "default-models", scratch_ / "settings.json", models(),
                                         Catalogue{{pack}}, &recognizer);
    harness_.state().manage(automation_);
  }

  fs::path models() const { return scratch_ / "models"; }
  fs::path project() const { return scratch_ / "library" / "film-1"; }
  fs::path tool() const { return test::real_ffmpeg(); }

  void set_kind(const std::string& kind) {
    Project record = read_project(project() / "project.json").value().value();
    record.kind = kind;
    ASSERT_TRUE(write_project_json(project() / "project.json", record));
  }
  void write_film(const std::string& json) { scratch_.write(project() / "film.json", json); }

  // 8 s of sound: the low band from 0 to 2.6 s, the high one from 3.4 s to 6 s.
  void make_two_bands() {
    write_film(R"({"fps":25,"frames":200})");
    ASSERT_TRUE(FfmpegRun(tool(), {"-y", "-f", "lavfi", "-i",
                                   "aevalsrc=0.5*sin(2*PI*300*t)*between(t\\,0\\,2.6)+"
                                   "0.5*sin(2*PI*4000*t)*between(t\\,3.4\\,6):s=48000:d=8",
                                   "-c:a", "aac", (project() / "reference.m4a").string()})
                    .run());
  }
  void make_silence() {
    write_film(R"({"fps":25,"frames":200})");
    ASSERT_TRUE(FfmpegRun(tool(), {"-y", "-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono:d=8", "-c:a", "aac",
                                   (project() / "reference.m4a").string()})
                    .run());
  }

  Json markup(Json options) {
    return testing::reply_json(harness_.invoke("auto_markup", {{"id", "film-1"}, {"options", std::move(options)}}));
  }
  static Json options(Json language = nullptr, Json speakers = nullptr, bool translate = false) {
    return {{"language", language}, {"translate", translate}, {"model", "turbo"}, {"speakers", speakers}};
  }

  // The "job" events of the runs so far, as (stage, done).
  std::vector<std::pair<std::string, double>> job_events() const {
    std::vector<std::pair<std::string, double>> out;
    for (const testing::EmittedEvent& event : harness_.emitter.events()) {
      if (event.name != "job") continue;
      EXPECT_EQ(event.payload["project"], "film-1");
      EXPECT_EQ(event.payload["kind"], "auto");
      out.emplace_back(event.payload["stage"].get<std::string>(), event.payload["done"].get<double>());
    }
    return out;
  }

  static TempFolder* models_;
  std::string recognizer_ = "recognizer.bin";
  fs::path translator_;
  TempFolder scratch_;
  CommandTable table_;
  std::shared_ptr<Auto> automation_;
  std::function<void(const Json&)> on_job_;
  testing::InvokeHarness harness_{&table_};
};
TempFolder* MarkupJob::models_ = nullptr;

Json error_reply(const std::string& code, Json params = nullptr) {
  Json error = {{"code", code}};
  if (!params.is_null()) error["params"] = std::move(params);
  return {{"err", error}};
}

TEST_F(MarkupJob, TheChecksComeInStepOrder) {
  start("nowhere.bin", {kTranslation[0], kTranslation[1]});
  const Json no_fps = error_reply("project.fileInvalid", {{"file", "film.json"}, {"detail", "no fps"}});
  const Json no_frames = error_reply("project.fileInvalid", {{"file", "film.json"}, {"detail", "no frames"}});
  const Json no_film = error_reply("project.fileMissing", {{"file", "film.json"}});
  struct Case {
    std::string what;
    Json options;
    std::optional<std::string> film;  // none: no "film.json"
    Json expected;
  };
  Json large = options();
  large["model"] = "large";
  Json translating = options("en", nullptr, true);
  const std::vector<Case> cases = {
      {"the other pack's recognition file", large, std::nullopt,
       error_reply("auto.modelMissing", {{"model", "ggml-large-v3-q5_0.bin"}})},
      {"an unknown language", options("xx", 0), std::nullopt, error_reply("auto.unknownLanguage", {{"language", "xx"}})},
      {"a language with a NUL", options(std::string("en\0x", 4)), std::nullopt,
       error_reply("auto.unknownLanguage", {{"language", std::string("en\0x", 4)}})},
      {"no voices", options("en", 0), std::nullopt, error_reply("auto.speakers")},
      {"33 voices", options(nullptr, 33), std::nullopt, error_reply("auto.speakers")},
      {"one voice", options(nullptr, 1), std::nullopt, no_film},
      {"32 voices", options(nullptr, 32), std::nullopt, no_film},
      {"the diarizer's voices", options("en"), std::nullopt, no_film},
      {"a film that is not JSON", options(), "{", Json()},
      {"fps 0", options(), R"({"fps":0,"frames":10})", no_fps},
      {"no fps", options(), R"({"frames":10})", no_fps},
      {"fps as text", options(), R"({"fps":"25","frames":10})", no_fps},
      {"fractional frames", options(), R"({"fps":25,"frames":12.5})", no_frames},
      {"negative frames", options(), R"({"fps":25,"frames":-1})", no_frames},
      {"no frames", options(), R"({"fps":25})", no_frames},
      {"a film project with only a picture", options(), R"({"fps":25,"frames":0})", error_reply("auto.noVoiceTrack")},
  };
  testing::make_picture(tool(), project() / "picture.mp4", true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(project() / "film.json");
    if (c.film) write_film(*c.film);
    const Json answer = markup(c.options);
    if (c.expected.is_null()) {
      ASSERT_TRUE(answer.contains("err")) << answer.dump();
      EXPECT_EQ(answer["err"]["code"], "file.corrupt");
    } else {
      EXPECT_EQ(answer, c.expected);
    }
  }
  EXPECT_TRUE(job_events().empty()) << "no stage starts before every check passed";

  // The decoder refuses another model, naming the argument.
  Json small = options();
  small["model"] = "small";
  const Json refused = markup(small);
  ASSERT_TRUE(refused.contains("err") && refused["err"].is_string()) << refused.dump();
  EXPECT_NE(refused["err"].get<std::string>().find("options"), std::string::npos) << refused.dump();

  // With a sound, the translation files come last: the first one missing is named. With
  // all of them the run goes on, and a draft without lines loads no translator (these
  // files hold nothing).
  make_silence();
  EXPECT_EQ(markup(translating), error_reply("auto.modelMissing", {{"model", kTranslation[2]}}));
  EXPECT_TRUE(job_events().empty());
  sparse_file(models() / kTranslation[2], 1000);
  EXPECT_EQ(markup(translating),
            Json::parse(R"({"ok":{"language":"en","translated":false,"speakers":0,"lines":[]}})"));
  harness_.emitter.clear();

  // A video project whose picture has no sound fails in decoding, after the first report.
  fs::remove(project() / "reference.m4a");
  set_kind("video");
  testing::make_picture(tool(), project() / "picture.mp4", false);
  EXPECT_EQ(markup(options()), error_reply("auto.noAudio"));
  EXPECT_EQ(job_events(), (std::vector<std::pair<std::string, double>>{{"audio", 0.0}}));

  // A move in progress refuses the run before anything else.
  {
    auto moving = automation_->models_dir.lock();
    ASSERT_TRUE(moving);
    EXPECT_EQ(markup(options("xx", 0)), error_reply("models.moving"));
  }
}

TEST_F(MarkupJob, NoSpeechGivesAnEmptyDraftInTheGivenLanguage) {
  start("nowhere.bin");
  make_silence();
  const auto before = listing(project());
  const Json silent = markup(options("en"));
  testing::record_answer("auto_markup_silence", silent);
  EXPECT_EQ(silent, Json::parse(R"({"ok":{"language":"en","translated":false,"speakers":0,"lines":[]}})"));
  const auto events = job_events();
  std::vector<std::string> stages;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (stages.empty() || stages.back() != events[i].first) stages.push_back(events[i].first);
    if (i > 0) {
      EXPECT_GE(events[i].second, events[i - 1].second) << events[i].first;
    }
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"audio", "vad", "asr", "diarize", "done"}));
  EXPECT_EQ(events.back(), (std::pair<std::string, double>{"done", 1.0}));
  // "translate" true in Ukrainian needs no translation files and translates nothing.
  EXPECT_EQ(markup(options("uk", nullptr, true)),
            Json::parse(R"({"ok":{"language":"uk","translated":false,"speakers":0,"lines":[]}})"));
  write_film(R"({"fps":25,"frames":200,"spoken":"uk"})");
  EXPECT_EQ(markup(options(nullptr, nullptr, true))["ok"]["language"], "uk");
  EXPECT_TRUE(child_processes().empty());
  fs::remove(project() / "film.json");
  write_film(R"({"fps":25,"frames":200})");
  const auto after = listing(project());
  EXPECT_EQ(before.size(), after.size());
  for (const auto& [path, entry] : before) {
    if (path.ends_with("film.json")) continue;
    EXPECT_EQ(after.at(path), entry) << path;
  }
}

TEST_F(MarkupJob, TwoBandsGiveTwoLinesInTwoVoices) {
  start("everywhere.bin");
  make_two_bands();
  const auto before = listing(project());
  const Json answer = markup(options());
  testing::record_answer("auto_markup_two_bands", answer);
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const Json& draft = answer["ok"];
  EXPECT_EQ(draft["language"], "de") << "detected on the one chunk";
  EXPECT_EQ(draft["translated"], false);
  EXPECT_EQ(draft["speakers"], 2);
  // The crafted segment runs from 0 to 6 s; the recogniser fits its two words to the sound,
  // "Hi." to the low band (ending at 2.62 s) and "Yes." to the high one (3.4 s to 6 s); the
  // windows are those times padded by 0.1 s, in frames at 25 fps.
  ASSERT_EQ(draft["lines"].size(), 2U) << draft.dump();
  Json lines = draft["lines"];
  for (Json& line : lines) {
    EXPECT_NEAR(line["confidence"].get<double>(), 1.0, 1e-4);
    line.erase("confidence");
  }
  EXPECT_EQ(lines, Json::parse(R"([{"text":"Hi.","speaker":0,"window":[0,68],"flags":[]},
                                   {"text":"Yes.","speaker":1,"window":[82,153],"flags":[]}])"))
      << draft.dump();

  const Json one = markup(options(nullptr, 1));
  ASSERT_TRUE(one.contains("ok")) << one.dump();
  EXPECT_EQ(one["ok"]["speakers"], 1);
  ASSERT_EQ(one["ok"]["lines"].size(), 2U) << one.dump();
  EXPECT_EQ(one["ok"]["lines"][0]["speaker"], 0);
  EXPECT_EQ(one["ok"]["lines"][1]["speaker"], 0);
  EXPECT_EQ(listing(project()), before) << "nothing is written into the project";
  EXPECT_TRUE(child_processes().empty());
}

// The translation stage at the end of a run over the two-band film, whose lines are heard as
// "Hi." and "Yes." (in "de", or in "uk" by the twin recogniser), with a crafted translator:
// its word, a Russian word, nothing, or a configuration it refuses.
struct TranslationCase {
  std::string what;
  std::string translator;  // "word", "Russian", "empty", "broken" or "none" (no files)
  Json language;           // the option
  std::string film;
  std::string recognizer;
  Json expected;  // the reply, its lines without confidence and window
  std::vector<std::string> stages;  // as the "job" events name them, in order
};

const std::vector<std::string> kUntranslated = {"audio", "vad", "asr", "diarize", "done"};
const std::vector<std::string> kTranslated = {"audio", "vad", "asr", "diarize", "translate", "done"};

const Json kHeard = Json::parse(R"([{"text":"Hi.","speaker":0,"flags":[]},{"text":"Yes.","speaker":1,"flags":[]}])");

Json draft_reply(const std::string& language, bool translated, Json lines) {
  return {{"ok", {{"language", language}, {"translated", translated}, {"speakers", 2}, {"lines", std::move(lines)}}}};
}

const std::vector<TranslationCase> kTranslationCases = {
    {"LinesAreTranslatedWithTheirSourceKept", "word", nullptr, R"({"fps":25,"frames":200})", "recognizer.bin",
     draft_reply("de", true, Json::parse(R"([{"text":"привіт","source":"Hi.","speaker":0,"flags":[]},
                                             {"text":"привіт","source":"Yes.","speaker":1,"flags":[]}])")),
     kTranslated},
    {"ARussianResultIsRejectedWithLow", "Russian", "en", R"({"fps":25,"frames":200})", "recognizer.bin",
     draft_reply("en", true, Json::parse(R"([{"text":"Hi.","speaker":0,"flags":["low"]},
                                             {"text":"Yes.","speaker":1,"flags":["low"]}])")),
     kTranslated},
    {"AnEmptyResultKeepsTheTextWithLow", "empty", nullptr, R"({"fps":25,"frames":200})", "recognizer.bin",
     draft_reply("de", true, Json::parse(R"([{"text":"Hi.","speaker":0,"flags":["low"]},
                                             {"text":"Yes.","speaker":1,"flags":["low"]}])")),
     kTranslated},
    {"ABrokenConfigurationFailsTheJob", "broken", nullptr, R"({"fps":25,"frames":200})", "recognizer.bin",
     error_reply("auto.translate",
                 {{"detail", "the configuration describes no encoder-decoder (`is_encoder_decoder` is false)"}}),
     {"audio", "vad", "asr", "diarize", "translate"}},
    {"UkrainianGivenLoadsNothing", "broken", "uk", R"({"fps":25,"frames":200})", "recognizer.bin",
     draft_reply("uk", false, kHeard), kUntranslated},
    {"UkrainianSpokenLoadsNothing", "broken", nullptr, R"({"fps":25,"frames":200,"spoken":"uk"})", "recognizer.bin",
     draft_reply("uk", false, kHeard), kUntranslated},
    {"UkrainianSpokenNeedsNoFiles", "none", nullptr, R"({"fps":25,"frames":200,"spoken":"uk"})", "recognizer.bin",
     draft_reply("uk", false, kHeard), kUntranslated},
    {"UkrainianDetectedLoadsNothing", "broken", nullptr, R"({"fps":25,"frames":200})", "recognizer-uk.bin",
     draft_reply("uk", false, kHeard), kUntranslated},
    // Only the sound tells that language, so the files are asked for before it is heard.
    {"UkrainianDetectedStillNeedsTheFiles", "none", nullptr, R"({"fps":25,"frames":200})", "recognizer-uk.bin",
     error_reply("auto.modelMissing", {{"model", "madlad400-3b-mt-q4k.gguf"}}), {}},
};

void PrintTo(const TranslationCase& c, std::ostream* out) { *out << c.what; }

class MarkupTranslation : public MarkupJob, public ::testing::WithParamInterface<TranslationCase> {};

TEST_P(MarkupTranslation, TheStageActsOnTheHeardLines) {
  const TranslationCase& c = GetParam();
  testing::TranslatorFiles files;
  std::map<std::uint32_t, std::uint32_t> next = testing::successor_chain({"\u2581п", "р", "и", "в", "і", "т"});
  if (c.translator == "Russian") next = testing::successor_chain({"\u2581о", "б", "ъ", "е", "к", "т"});
  if (c.translator == "empty") next = {{0, 1}};
  Json config = testing::successor_config();
  if (c.translator == "broken") config["is_encoder_decoder"] = false;
  if (c.translator != "none") {
    files.write(testing::successor_t5(testing::successor_config(), next), config, testing::crafted_tokenizer());
    translator_ = files.folder.path();
  }
  recognizer_ = c.recognizer;
  start("everywhere.bin");
  make_two_bands();
  write_film(c.film);

  Json answer = markup(options(c.language, nullptr, true));
  testing::record_answer("auto_markup_" + c.what, answer);
  if (answer.contains("ok")) {
    for (Json& line : answer["ok"]["lines"]) {
      line.erase("confidence");
      line.erase("window");
    }
  }
  EXPECT_EQ(answer, c.expected) << answer.dump();

  // The fractions only grow; a stage that ran ends the whole but for "done".
  const auto events = job_events();
  std::vector<std::string> stages;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (stages.empty() || stages.back() != events[i].first) stages.push_back(events[i].first);
    if (i > 0) {
      EXPECT_GE(events[i].second, events[i - 1].second) << events[i].first;
    }
  }
  EXPECT_EQ(stages, c.stages);
  if (c.stages == kTranslated) {
    EXPECT_EQ(events[events.size() - 2], (std::pair<std::string, double>{"translate", 1.0}));
  }
  EXPECT_TRUE(child_processes().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkupTranslation, ::testing::ValuesIn(kTranslationCases),
                         [](const ::testing::TestParamInfo<TranslationCase>& info) { return info.param.what; });

// A cancel at each checkpoint of a run: the run answers "cancelled", leaves no process behind
// and lets go of the project and the models folder, so a new run and a move both go ahead.
TEST_F(MarkupJob, ACancelAtEachCheckpointReleasesEverything) {
  struct Case {
    std::string what;
    std::string stage;  // cancelled at this stage's report
    int nth;            // the stage's nth report (from 1)
    bool later;         // only a report with a fraction above 0
  };
  const std::vector<Case> cases = {
      {"decoding", "audio", 1, true},
      {"after voice activity", "vad", 1, false},
      {"inside recognition", "asr", 1, false},
      {"while the worker runs", "diarize", 1, false},
      {"during the embeddings", "diarize", 2, false},
  };
  start("everywhere.bin");
  make_two_bands();
  const auto before = listing(project());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int seen = 0;
    on_job_ = [&](const Json& payload) {
      if (payload["stage"] != c.stage || (c.later && !(payload["done"].get<double>() > 0))) return;
      if (++seen == c.nth) automation_->job_counter.cancel();
    };
    EXPECT_EQ(markup(options()), error_reply("cancelled"));
    on_job_ = nullptr;
    EXPECT_EQ(seen, c.nth) << "the run went no further than the cancel";
    EXPECT_TRUE(child_processes().empty());
    {
      auto moving = automation_->models_dir.try_write();
      ASSERT_TRUE(moving);
      EXPECT_TRUE(*moving) << "the models folder is still held";
    }
    const Json next = markup(options());
    ASSERT_TRUE(next.contains("ok")) << next.dump();
    EXPECT_EQ(next["ok"]["lines"].size(), 2U);
  }
  EXPECT_EQ(listing(project()), before) << "nothing is written into the project";
  // The last run let go of the folder too: it moves.
  EXPECT_EQ(testing::reply_json(harness_.invoke("default_models")), Json({{"ok", nullptr}}));
  EXPECT_TRUE(fs::exists(scratch_ / "default-models" / kEmbedding));
}

// A second run on the project replaces the first, which is still working: the first answers
// "cancelled" and the second, once it holds the project, its draft.
TEST_F(MarkupJob, OfTwoRunsOnOneProjectTheNewerWins) {
  start("everywhere.bin");
  make_two_bands();
  std::promise<Json> second;
  bool started = false;
  on_job_ = [&](const Json& payload) {
    if (started || payload["stage"] != "vad") return;
    started = true;
    // The second run takes its ticket before it reports anything, so waiting for it here,
    // in the first run's report, keeps the first where it is until then.
    const std::uint64_t generation = automation_->job_counter.value();
    testing::ShellCall call;
    call.name = "auto_markup";
    call.args = {{"id", "film-1"}, {"options", options()}};
    harness_.start(std::move(call), [&](auto reply) { second.set_value(testing::reply_json(reply)); });
    for (int i = 0; i < 2000 && automation_->job_counter.value() == generation; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  EXPECT_EQ(markup(options()), error_reply("cancelled"));
  const Json newer = second.get_future().get();
  ASSERT_TRUE(newer.contains("ok")) << newer.dump();
  EXPECT_EQ(newer["ok"]["speakers"], 2);
  EXPECT_EQ(newer["ok"]["lines"].size(), 2U);
}

// Without a language the longest chunk is heard first, and the language it was heard in is
// asked for in every later one: seen on a recording recogniser, the rest of the job real.
TEST_F(MarkupJob, AnUnknownLanguageIsDetectedOnTheLongestChunkFirst) {
  testing::FakeWhisper fake;
  fake.segments = {{testing::FakeToken{1, " Hi", 0.5F, 10, 30}, testing::FakeToken{fake.eot, "", 1.0F, 30, 30}}};
  fake.lang_id = 2;  // "de"
  // A chunk of 1 s, then, more than 28 s after its start, one of 2.5 s.
  fake.vad_pairs = {0.5F, 1.5F, 29.0F, 31.5F};
  fake.vad_found = 2;
  start("nowhere.bin", {}, fake.shim());
  write_film(R"({"fps":25,"frames":1000})");
  ASSERT_TRUE(FfmpegRun(tool(), {"-y", "-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono:d=40", "-c:a", "aac",
                                 (project() / "reference.m4a").string()})
                  .run());
  const Json answer = markup(options());
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  using Call = std::pair<int, std::string>;
  EXPECT_EQ(fake.recognitions, (std::vector<Call>{{40000, "auto"}, {16000, "de"}}));
  EXPECT_EQ(answer["ok"]["language"], "de");
  EXPECT_EQ(fake.contexts_made, 1);
  EXPECT_EQ(fake.contexts_freed, 1) << "the recogniser is freed after its stage";
  // The words in time order, whatever order they were heard in.
  ASSERT_EQ(answer["ok"]["lines"].size(), 2U) << answer.dump();
  EXPECT_EQ(answer["ok"]["lines"][0]["window"][0], 12);  // 0.6 s less the pad, at 25 fps
  EXPECT_EQ(answer["ok"]["lines"][1]["window"][0], 725);  // 29.1 s less the pad
}

// Run as the studio runs it, headless: the command tool sets the program up over a data
// folder and a catalogue file, the library is picked, and the job starts the tool itself as
// its diarization worker.
TEST_F(MarkupJob, TheCommandToolRunsTheWholeJob) {
  const fs::path data = scratch_ / "data";
  Json files = Json::array();
  for (const auto& [name, tiny] : std::vector<std::pair<std::string, std::string>>{
           {std::string(kTurboModelFile), "recognizer.bin"},
           {std::string(kVadModelFile), "everywhere.bin"},
           {kSegmentation, "segmentation.onnx"},
           {kEmbedding, "embedding.onnx"}}) {
    fs::create_directories(data / "models");
    fs::copy_file(*models_ / tiny, data / "models" / name);
    files.push_back({{"name", name}, {"url", "https://127.0.0.1/" + name}, {"sha256", std::string(64, 'a')},
                     {"size", fs::file_size(data / "models" / name)}});
  }
  scratch_.write(scratch_ / "catalogue.json",
                 Json({{"packs", {{{"id", "turbo"}, {"licence", "MIT"}, {"files", files}}}}}).dump());
  make_two_bands();
  scratch_.write(scratch_ / "script.txt",
                 "pick_library {\"title\":\"Library\"}\n"
                 "auto_markup {\"id\":\"film-1\",\"options\":{\"translate\":false,\"model\":\"turbo\"}}\n");
  const testing::WorkerRun run = testing::run_worker(
      testing::bin_dir() / "dubdesk-invoke",
      {"--data", data.string(), "--catalogue", (scratch_ / "catalogue.json").string(), "--dialog",
       (scratch_ / "library").string(), "--script", (scratch_ / "script.txt").string()},
      testing::WorkerInput{{}, true, std::nullopt});
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.status, 0) << run.err;
  const auto newline = run.out.find('\n');
  ASSERT_NE(newline, std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(0, newline), R"({"line":1,"ok":true})");
  const Json answer = Json::parse(run.out.substr(newline + 1));
  ASSERT_TRUE(answer.contains("ok")) << run.out;
  EXPECT_EQ(answer["ok"]["speakers"], 2);
  ASSERT_EQ(answer["ok"]["lines"].size(), 2U);
  EXPECT_EQ(answer["ok"]["lines"][0]["text"], "Hi.");
  EXPECT_EQ(answer["ok"]["lines"][1]["speaker"], 1);
}

}  // namespace
}  // namespace dubdesk
