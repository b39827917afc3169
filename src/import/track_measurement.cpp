/*
 * Measures the picked film's audio tracks one after the other. For each track the tool joins three
 * excerpts, meters them and sends out samples: the loudness is read from its error output, while
 * the samples go to the recogniser for speech and language. The job is checked between the steps,
 * and the languages are stored with the pick only after every track succeeded. The recogniser is
 * optional; without one just the loudness is filled in.
 */
#include "import/track_measurement.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <span>

#include "auto/models_folder.hpp"
#include "core/job/job.hpp"
#include "ffmpeg/filter_forms.hpp"
#include "ffmpeg/loudness.hpp"
#include "ffmpeg/lufs_summary.hpp"
#include "import/import_jobs.hpp"

namespace dubdesk {
namespace {

constexpr std::size_t kRate = 16000;
// In samples: at most 480,000 are given to language detection, and fewer than 48,000 are not tried
// at all.
constexpr std::size_t kMaxSpeechSamples = 30 * kRate;
constexpr std::size_t kMinSpeechSamples = 3 * kRate;

std::string seconds_text(double seconds) { return fmt::format("{:.3f}", seconds); }

// A 32-bit float in its own shortest digits (0.9f gives 0.9, not 0.899999976…).
double shortest_float(float value) {
  // The buffer holds the shortest form of any float with room for the terminator that strtod
  // needs.
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  *end = '\0';
  return std::strtod(text.data(), nullptr);
}

// JSON has no form for infinities or NaN, so those become null like a missing value.
Json optional_number(std::optional<double> value) {
  return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

// One track's excerpts as mono 16 kHz samples and the tool's error output.
struct TrackSound {
  std::vector<float> samples;
  std::string errors;
};

Result<TrackSound> decode_track(const std::filesystem::path& tool, const Args& args,
                                const ExcerptPlan& plan, const JobTicket& ticket,
                                std::size_t track) {
  TrackSound sound;
  // Room for all three excerpts at once: at 30 seconds each that is 3 × 30 × 16000 = 1,440,000
  // samples, so the buffer need not grow piece by piece.
  sound.samples.reserve(static_cast<std::size_t>(3 * plan.length * kRate));
  auto ended = FfmpegRun(tool, args).under(ticket).detail_lines(3).to_floats(
      [&sound](std::span<const float> piece) {
        sound.samples.insert(sound.samples.end(), piece.begin(), piece.end());
      });
  if (!ended) return Unexpected(std::move(ended).error());
  if (ended->code != 0) {
    // Tracks count from 0 in the code and from 1 in the message.
    return Unexpected(error_new(ErrorCode::MediaTrackFailed)
                          .with_number("track", track + 1)
                          .with_string("detail", ended->detail));
  }
  // The loudness summary is in the error output, so it is kept even when the tool succeeds.
  sound.errors = std::move(ended->errors);
  return sound;
}

// The speech, language and confidence of one track's sound.
Status recognise(TrackRecognizer& recognizer, const std::vector<float>& samples,
                 const Job& job, TrackSample& sample) {
  auto spans = recognizer.speech_spans(samples);
  if (!spans) return Unexpected(std::move(spans).error());
  // Finding speech can take a while, so a cancelled job stops here before the language is tried.
  if (auto live = job.check(); !live) return live;
  double speech = 0;
  for (const SpeechSpan& span : *spans) speech += span.end - span.start;
  sample.speech = speech;
  const std::vector<float> voiced = gather_speech(samples, *spans);
  // Too little speech is no failure: with 2.5 seconds, 40,000 samples, `speech` stays set while
  // language and confidence stay empty.
  if (voiced.size() < kMinSpeechSamples) return {};
  auto guess = recognizer.detect_language(voiced);
  if (!guess) return Unexpected(std::move(guess).error());
  sample.language = std::move(guess->code);
  sample.confidence = guess->probability;
  return {};
}

}  // namespace

Json track_sample_json(const TrackSample& sample) {
  return Json{{"lufs", optional_number(sample.lufs)},
              {"speech", optional_number(sample.speech)},
              {"language", sample.language ? Json(*sample.language) : Json(nullptr)},
              {"confidence", sample.confidence ? optional_number(shortest_float(*sample.confidence))
                                               : Json(nullptr)}};
}

// A film of 5400 seconds gets excerpts of 30 seconds at 1611, 2685 and 3759. One of 60 seconds
// gets 20 seconds at 12, 20 and 28, so the excerpts of short films overlap. Even the last one ends
// within the duration, because the starts are shares of what is left after one length.
ExcerptPlan excerpt_plan(double duration) {
  ExcerptPlan plan;
  plan.length = std::min(duration / 3, 30.0);
  const double room = duration - plan.length;
  plan.starts[0] = room * 0.3;
  plan.starts[1] = room * 0.5;
  plan.starts[2] = room * 0.7;
  return plan;
}

// The film is opened three times, once per excerpt, each with its own seek and length. Track 2 is
// then addressed as 0:a:2, 1:a:2 and 2:a:2, the first number being the input.
Args track_excerpt_args(const std::string& film, const ExcerptPlan& plan, std::size_t track) {
  Args args;
  std::vector<std::string> inputs;
  for (std::size_t k = 0; k < 3; ++k) {
    args.insert(args.end(), {"-ss", seconds_text(plan.starts[k]), "-t", seconds_text(plan.length),
                             "-i", film});
    inputs.push_back(fmt::format("{}:a:{}", k, track));
  }
  // The meter comes before the mix to mono and the resampling, so neither of them affects the
  // loudness it reports.
  const FilterChain chain =
      FilterChain(Filter("concat").set("n", "3").set("v", "0").set("a", "1"))
          .then(loudness_meter_filter())
          .then(Filter("aformat").set("sample_fmts", "flt").set("channel_layouts", "mono"))
          .then(Filter("aresample").arg(std::to_string(kRate)));
  args.insert(args.end(), {"-filter_complex", FilterGraph().chain(inputs, chain).text(), "-f",
                           "f32le", "pipe:1"});
  return args;
}

std::vector<float> gather_speech(const std::vector<float>& samples,
                                 const std::vector<SpeechSpan>& spans) {
  std::vector<float> speech;
  const auto index = [&samples](double seconds) {
    const double at = std::floor(seconds * static_cast<double>(kRate));
    // Written as a negation so that NaN ends at 0 together with negative times.
    if (!(at > 0)) return std::size_t{0};
    // The value is bounded before the conversion, since a double too large for the integer type
    // has no defined result. 1.5 seconds gives index 24000, and a time past the end gives the
    // buffer's size.
    return std::min(samples.size(), static_cast<std::size_t>(std::min(at, 1e18)));
  };
  for (const SpeechSpan& span : spans) {
    const std::size_t begin = index(span.start);
    const std::size_t end = index(span.end);
    // A span that ends before it starts holds no speech.
    if (end > begin) speech.insert(speech.end(), samples.begin() + begin, samples.begin() + end);
    // Later spans could add nothing that survives the cut below.
    if (speech.size() >= kMaxSpeechSamples) break;
  }
  if (speech.size() > kMaxSpeechSamples) speech.resize(kMaxSpeechSamples);
  return speech;
}

Result<std::vector<TrackSample>> measure_film_tracks(AppHandle& app, const Studio& studio,
                                                     PickedVideo& picked, const JobKinds& jobs,
                                                     const Auto& automation,
                                                     const RecognizerSource& recognizers) {
  auto pick = current_pick(picked);
  if (!pick) return Unexpected(std::move(pick).error());
  PickedFilm& film = **pick;
  // The ticket is taken only once a pick exists, so a call without one does not touch the import
  // counter.
  Job job(app.emitter, "", std::string(kImportJob), jobs.begin(kImportJob));
  auto models = models_folder(automation);  // held so the folder cannot move meanwhile
  if (!models) return Unexpected(std::move(models).error());
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());

  const ExcerptPlan plan = excerpt_plan(film.probe.duration);
  // No loader means that no recogniser is available, and the run goes on with loudness alone.
  const std::optional<RecognizerLoader> loader = recognizers(models->path());
  std::unique_ptr<TrackRecognizer> recognizer;
  const std::size_t tracks = film.probe.audio.size();
  std::vector<TrackSample> samples;
  for (std::size_t i = 0; i < tracks; ++i) {
    // Four tracks report 0, 0.25, 0.5 and 0.75, and the 1 follows after the loop. A film without
    // audio never gets here, so there is no division by zero.
    job.send("tracks", static_cast<double>(i) / static_cast<double>(tracks));
    if (auto live = job.check(); !live) return Unexpected(std::move(live).error());
    auto sound = decode_track(*studio.ffmpeg, track_excerpt_args(film.path.string(), plan, i),
                              plan, job.ticket(), i);
    if (!sound) return Unexpected(std::move(sound).error());
    TrackSample sample;
    sample.lufs = parse_lufs_summary(sound->errors);
    if (loader) {
      if (auto live = job.check(); !live) return Unexpected(std::move(live).error());
      // Loaded at the first track that was decoded and reused for the others; a film whose first
      // track fails never loads it.
      if (!recognizer) {
        auto loaded = (*loader)();
        if (!loaded) return Unexpected(std::move(loaded).error());
        recognizer = std::move(*loaded);
      }
      if (auto done = recognise(*recognizer, sound->samples, job, sample); !done) {
        return Unexpected(std::move(done).error());
      }
    }
    samples.push_back(std::move(sample));
  }
  // The last check before the pick is changed: a cancelled run leaves the languages stored
  // earlier.
  if (auto live = job.check(); !live) return Unexpected(std::move(live).error());
  if (auto languages = film.languages.lock()) {
    std::vector<std::optional<std::string>> found;
    // A track without a recognised language keeps an empty entry, so positions in the list match
    // the track numbers.
    for (const TrackSample& sample : samples) found.push_back(sample.language);
    **languages = std::move(found);
  }
  job.send("tracks", 1);
  return samples;
}

}  // namespace dubdesk
