/*
 * Turns a project's film sound into draft script lines with voices, one stage after another in a
 * single function. The checks come first, so a wrong option or an absent model ends the run before
 * any sound is decoded. The decoded samples then serve every later stage: speech chunks are found
 * in them, words are heard in the chunks, speaker turns cut the words into lines, and the lines'
 * embeddings go into the voice grouping. A failed step returns its error at once. The job's ticket
 * carries cancellation into decoding, recognition, diarization and embedding.
 */
#include "auto/markup_job.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "auto/auto_jobs.hpp"
#include "auto/diarize/diarize_child.hpp"
#include "auto/lines/lines_from_words.hpp"
#include "auto/markup_film.hpp"
#include "auto/markup_words.hpp"
#include "auto/models_folder.hpp"
#include "auto/stage_progress.hpp"
#include "auto/track_recognizers.hpp"
#include "auto/speech_audio.hpp"
#include "auto/vad_chunks.hpp"
#include "auto/voices/group_voices.hpp"
#include "auto/voices/line_embeddings.hpp"
#include "auto/voices/line_spans.hpp"
#include "core/job/job.hpp"
#include "infer/sherpa_embedding.hpp"
#include "infer/vad_segments.hpp"
#include "project/project_dir.hpp"
#include "project/project_guard_wait.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSegmentationModelFile = "pyannote-segmentation-3.0.onnx";
constexpr std::string_view kEmbeddingModelFile = "3dspeaker_speech_campplus_sv_en_voxceleb_16k.onnx";
constexpr std::array<std::string_view, 3> kTranslationFiles = {
    "madlad400-3b-mt-q4k.gguf", "madlad400-3b-mt-tokenizer.json", "madlad400-3b-mt-config.json"};
constexpr std::uint32_t kMostVoices = 32;

// The first of the named files the folder lacks; a name the catalogue does not list is
// missing too.
Status require_models(const Catalogue& catalogue, const fs::path& folder,
                      std::span<const std::string_view> names) {
  // Stops at the first absent file, so the order of the names decides which one the user is told
  // about.
  for (std::string_view name : names) {
    const auto file = catalogue_file(catalogue, name);
    if (file == nullptr) {
      return Unexpected(error_new(ErrorCode::AutoModelMissing).with_string("model", std::string(name)));
    }
    if (auto present = require_model_files(folder, {file}); !present) return present;
  }
  return {};
}

bool language_known(const WhisperShim& shim, const std::string& code) {
  // c_str() ends at the first NUL, so without the find a code such as "uk", NUL, "x" would pass as
  // "uk". A negative id means the recogniser does not know the code.
  return code.find('\0') == std::string::npos && shim.language_id(code.c_str()) >= 0;
}

// Where the translation stage will run once it is built. Until then a run that would
// translate ends here, after its files were checked, and nothing is reported as translated.
Status refuse_unbuilt_translation(bool translate) {
  if (!translate) return {};
  return Unexpected(error_new(ErrorCode::AutoTranslate).with_detail("translation is not built yet"));
}

// The voices 0, 1, 2 ... by first appearance in line order; the number of them.
std::uint64_t renumber_voices(std::vector<DraftLine>& lines) {
  // Position in this list is the new number: speakers 5, 2, 5 become 0, 1, 0 and the result is 2.
  std::vector<std::uint64_t> met;
  for (DraftLine& line : lines) {
    auto at = std::find(met.begin(), met.end(), line.speaker);
    // insert returns an iterator into the list as it is after growing, so the subtraction below
    // stays valid.
    if (at == met.end()) at = met.insert(met.end(), line.speaker);
    line.speaker = static_cast<std::uint64_t>(at - met.begin());
  }
  return met.size();
}

Result<fs::path> running_executable() {
  // On Linux this link names the program of the current process; the path is handed to
  // diarize_child.
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Unexpected(error_io(ec));
  return path;
}

}  // namespace

Result<AutoDraft> auto_markup_task(Emitter& emitter, Studio& studio, Auto& automation,
                                   std::string_view id, const MarkupOptions& options) {
  if (automation.recognizer == nullptr) return Unexpected(error_unavailable());
  const WhisperShim& shim = *automation.recognizer;

  // Set-up: the folder stays ours for the whole run, so it cannot move under the job.
  auto access = models_folder(automation);
  if (!access) return Unexpected(std::move(access).error());
  const fs::path& models = access->path();
  // Begun only after the models folder is held, so a refusal above does not stop a job that is
  // already running. The ticket belongs to this object, which must therefore outlive every call
  // that takes the ticket.
  Job job(emitter, std::string(id), "auto", begin_job(automation));
  const JobTicket& ticket = job.ticket();
  auto project = project_dir(studio, id);
  if (!project) return Unexpected(std::move(project).error());
  // A run replaced by this one lets go of the project at its next checkpoint: wait for it
  // rather than fail, and give up when this run is replaced in turn.
  auto claim = wait_for_project_guard(studio, id, ticket);
  if (!claim) return Unexpected(std::move(claim).error());

  const std::string_view recognizer_file = recognition_file(options.model);
  const std::array<std::string_view, 4> needed = {recognizer_file, kVadModelFile, kSegmentationModelFile,
                                                  kEmbeddingModelFile};
  // These four files are needed by every run, whatever its options; the translation files are
  // checked later, once the language is settled.
  if (auto present = require_models(automation.catalogue, models, needed); !present) {
    return Unexpected(std::move(present).error());
  }
  if (options.language && !language_known(shim, *options.language)) {
    return Unexpected(error_new(ErrorCode::AutoUnknownLanguage).with_string("language", *options.language));
  }
  // Leaving the number out is allowed and passes through as none; a given 0 or 33 is refused.
  if (options.speakers && (*options.speakers == 0 || *options.speakers > kMostVoices)) {
    return Unexpected(error_new(ErrorCode::AutoSpeakers));
  }

  // The film and the project.
  auto film = read_markup_film(*project);
  if (!film) return Unexpected(std::move(film).error());
  std::optional<std::string> language = options.language;
  // The stored language is used only when the options name none. Unlike a wrong option, a stored
  // code the recogniser does not know is ignored without an error, and the language is then
  // detected from the speech.
  if (!language && film->spoken && language_known(shim, *film->spoken)) language = film->spoken;
  // An empty optional differs from "uk", so a run whose language is still unknown counts as one
  // that would translate.
  const bool translate = options.translate && language != "uk";
  if (translate) {
    if (auto present = require_models(automation.catalogue, models, kTranslationFiles); !present) {
      return Unexpected(std::move(present).error());
    }
  }
  if (auto refused = refuse_unbuilt_translation(translate); !refused) return Unexpected(std::move(refused).error());
  const ProgressSink reporter = job.reporter();
  // Captures the translate flag once, so that all stages report their progress against the same
  // plan.
  const auto stage = [&](std::string_view name, double fraction) {
    auto_stage_progress(reporter, translate, name, fraction);
  };

  // "audio": the one copy of the film's sound, shared read-only with the worker's feeder.
  stage("audio", 0);
  // The expected length in seconds comes from the film: 2400 frames at 24 fps are 100 seconds. The
  // division relies on read_markup_film having refused an fps of 0 or less.
  auto decoded = decode_speech_audio(studio, film->source, static_cast<double>(film->frames) / film->fps,
                                     ticket, [&](double fraction) { stage("audio", fraction); });
  if (!decoded) return Unexpected(std::move(decoded).error());
  // The vector is moved, not copied, and made const. Shared ownership lets the diarization hold on
  // to the samples while this function goes on using them by reference.
  const SharedSamples samples = std::make_shared<const std::vector<float>>(std::move(*decoded));

  // "vad"
  stage("vad", 0);
  auto spans = vad_segments(shim, models / std::string(kVadModelFile), *samples);
  if (!spans) return Unexpected(std::move(spans).error());
  std::vector<SpeechChunk> found;
  for (const SpeechSpan& span : *spans) found.push_back(SpeechChunk{span.start, span.end});
  const std::vector<SpeechChunk> chunks = merge_vad_chunks(found);
  // vad_segments is not given the ticket, so a run replaced while it worked is stopped here,
  // before the recognition model is loaded.
  if (auto current = ticket.check(); !current) return Unexpected(std::move(current).error());

  // "asr": the recogniser lives only through this stage.
  stage("asr", 0);
  // Declared outside the block so that the words outlive the model, whose memory is released at
  // the closing brace before diarization begins.
  HeardWords heard;
  {
    auto model = load_whisper_model(shim, models / std::string(recognizer_file));
    if (!model) return Unexpected(std::move(model).error());
    // The language is moved away here; from now on the one to read is heard.language, which may
    // also hold a detected code.
    auto words = recognise_chunks(*model, *samples, chunks, std::move(language), ticket,
                                  [&](double fraction) { stage("asr", fraction); });
    if (!words) return Unexpected(std::move(words).error());
    heard = std::move(*words);
  }
  AutoDraft draft;
  // Still empty when no language was given and no chunk was recognised, for example in a film
  // without speech; the draft then says "uk".
  draft.language = heard.language.value_or("uk");

  // "diarize"
  stage("diarize", 0);
  auto executable = running_executable();
  if (!executable) return Unexpected(std::move(executable).error());
  const fs::path embedding_model = models / std::string(kEmbeddingModelFile);
  auto turns = diarize_child(
      DiarizeRequest{*executable, models / std::string(kSegmentationModelFile), embedding_model, options.speakers},
      samples, ticket);
  if (!turns) return Unexpected(std::move(turns).error());
  // Consumes the turns and uses the default rules, so a gap above 0.35 seconds ends a line. The
  // speaker numbers set here are provisional until the grouping below.
  draft.lines = lines_from_words(heard.words, std::move(*turns), LineRules{}, film->fps, film->frames);
  // The turns and lines are counted as 0.8 of this stage; line_embeddings receives the stage
  // callback itself for its own reports.
  stage("diarize", 0.8);
  auto extractor = load_sherpa_embedding();
  if (!extractor) return Unexpected(std::move(extractor).error());
  // The spans are derived from the lines' frame windows, so they need the same fps that
  // lines_from_words was given.
  auto embeddings = line_embeddings(*extractor, embedding_model, *samples, line_spans(draft.lines, film->fps),
                                    ticket, stage);
  if (!embeddings) return Unexpected(std::move(embeddings).error());
  if (auto grouped = group_voices(draft.lines, *embeddings, options.speakers); !grouped) {
    return Unexpected(std::move(grouped).error());
  }
  // Must stay after the grouping: numbers given earlier could have gaps or a wrong order once
  // lines change voice.
  draft.speakers = renumber_voices(draft.lines);

  // Reached only on success; each earlier return leaves without this report.
  job.report("done", 1.0);
  return draft;
}

}  // namespace dubdesk
