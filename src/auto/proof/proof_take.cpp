/*
 * Runs one proof from take file to stored record. The inputs are checked first, cheapest before
 * dearest: project, take name, model files, script and audio. Then the samples are decoded, split
 * by the voice detector and recognised with a model borrowed from the shared slot. The project is
 * claimed only for the final write, so the long recognition does not keep others out of it. One
 * ticket runs through decoding, recognition, the model's return and the wait for the claim, so a
 * cancel or a newer proof can stop the work at those steps.
 */
#include "auto/proof/proof_take.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "audio_file/parse.hpp"
#include "auto/models_folder.hpp"
#include "auto/proof/proof_language.hpp"
#include "auto/proof/proof_model.hpp"
#include "auto/speech_audio.hpp"
#include "auto/track_recognizers.hpp"
#include "auto/vad_chunks.hpp"
#include "core/digest.hpp"
#include "core/files.hpp"
#include "infer/vad_segments.hpp"
#include "infer/whisper_words.hpp"
#include "project/project_dir.hpp"
#include "takes/put_take.hpp"
#include "takes/take_files.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

AppError take_missing(std::string_view file) {
  return error_new(ErrorCode::TakeMissing).with_string("take", std::string(file));
}

struct Heard {
  std::string language;
  std::vector<Word> words;
};

// Merges the detector's spans into chunks and recognises them in order, appending each chunk's
// words to one list. The first failing chunk discards what was heard before it. When the detector
// finds no speech, the result is an empty word list with the requested language, which still
// counts as a success.
Result<Heard> recognise(const WhisperModel& model, const fs::path& detector,
                        const std::vector<float>& samples, std::string language,
                        const JobTicket& ticket) {
  auto spans = vad_segments(model.shim(), detector, samples);
  if (!spans) return Unexpected(std::move(spans).error());
  std::vector<SpeechChunk> found;
  for (const SpeechSpan& span : *spans) found.push_back(SpeechChunk{span.start, span.end});
  Heard heard{std::move(language), {}};
  for (const SpeechChunk& chunk : merge_vad_chunks(found)) {
    const auto [a, b] = chunk_samples(chunk, samples.size());
    // Written as a sum because the indexes are presumably unsigned: b - a could wrap if b were
    // smaller.
    if (b < a + kShortestChunkSamples) continue;
    auto chunk_words = whisper_words(model, std::span(samples).subspan(a, b - a), chunk.start,
                                     heard.language, ticket);
    if (!chunk_words) return Unexpected(std::move(chunk_words).error());
    // Carried into the next chunk: after "auto" is heard as "uk", the following chunks are asked
    // for in "uk".
    heard.language = std::move(chunk_words->language);
    heard.words.insert(heard.words.end(), chunk_words->words.begin(), chunk_words->words.end());
  }
  return heard;
}

}  // namespace

Result<Proof> proof_take_task(Studio& studio, Auto& automation, std::string_view id,
                              std::string_view file, const SteadyNow& now) {
  // Taken before any check, so even a call that fails at once makes the running proof stale.
  const JobTicket ticket = automation.proof_counter.begin();
  auto project = project_dir(studio, id);
  if (!project) return Unexpected(std::move(project).error());
  const auto take_name = parse_take_name(file);
  const fs::path take = *project / "takes" / std::string(file);
  // A name that does not parse is refused before the path is looked up on disk.
  if (!take_name || !is_existing_file(take)) return Unexpected(take_missing(file));

  auto folder = models_folder(automation);
  if (!folder) return Unexpected(std::move(folder).error());
  // A reference into `folder`, which has to outlive it. Keeping `folder` to the end of the
  // function also keeps the models from being moved while they are in use.
  const fs::path& models = folder->path();
  const auto turbo = catalogue_file(automation.catalogue, kTurboModelFile);
  // Turbo wins only when its file is present; otherwise the large model becomes the required one.
  const bool use_turbo = turbo != nullptr && model_present(models, *turbo);
  const std::string_view model_file = use_turbo ? kTurboModelFile : kLargeModelFile;
  const auto chosen = catalogue_file(automation.catalogue, model_file);
  const auto detector = catalogue_file(automation.catalogue, kVadModelFile);
  // Absence from the catalogue and absence from the folder give the same error. The null checks
  // come first, so require_model_files gets real entries.
  if (chosen == nullptr || detector == nullptr || !require_model_files(models, {chosen, detector})) {
    return Unexpected(error_new(ErrorCode::ProofModelMissing));
  }

  auto script = read_json_file(*project / "script.json");
  if (!script) return Unexpected(std::move(script).error());
  // These bytes serve both the header parse here and the digest stored in the proof.
  auto bytes = read_existing_file(take);
  if (!bytes) {
    return Unexpected(error_new(ErrorCode::TakeUnreadable)
                          .with_string("take", std::string(file))
                          .with_detail(bytes.error()));
  }
  auto wav = parse_wav(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!wav) return Unexpected(std::move(wav).error());
  auto samples = decode_speech_audio(studio, take, wav->seconds, ticket, [](double) {});
  if (!samples) return Unexpected(std::move(samples).error());

  auto model = take_proof_model(automation, models, model_file);
  if (!model) return Unexpected(std::move(model).error());
  const Json no_script;
  auto heard = recognise(*model, models / std::string(kVadModelFile), *samples,
                         proof_language(*script ? **script : no_script, take_name->line), ticket);
  // On a failure the model is not handed back to the slot; it goes with this call, and the next
  // proof loads it again.
  if (!heard) return Unexpected(std::move(heard).error());
  // Handed back before the wait for the project, so another proof can use it meanwhile.
  return_proof_model(automation, model_file, std::move(*model), ticket);

  Proof proof{sha1_hex(*bytes), std::string(use_turbo ? kTurboProofModel : kLargeProofModel),
              std::move(heard->language), std::move(heard->words)};
  for (Word& word : proof.words) {
    word.start = round_to_millisecond(word.start);
    word.end = round_to_millisecond(word.end);
  }

  auto claim = wait_for_project_guard(studio, id, ticket, now);
  if (!claim) return Unexpected(std::move(claim).error());
  // Looked up again under the claim, since the project was not held during recognition and the
  // first path may be out of date.
  project = project_dir(studio, id);
  if (!project) return Unexpected(std::move(project).error());
  std::error_code ec;
  fs::create_directories(*project / "proof", ec);
  if (ec) return Unexpected(error_io(ec));
  if (auto written = write_proof(proof_json_path(*project, file), proof); !written) {
    return Unexpected(std::move(written).error());
  }
  return proof;
}

}  // namespace dubdesk
