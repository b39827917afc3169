#pragma once
// The measurement of a picked film's audio tracks before import: the loudness of three
// short excerpts of each track and, when a recogniser is installed, the seconds of speech
// in them and the language spoken.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "auto/auto_state.hpp"
#include "core/command/app_handle.hpp"
#include "core/error.hpp"
#include "core/job/job_kinds.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "import/picked_video.hpp"
#include "infer/speech_recognizer.hpp"
#include "library/studio.hpp"

namespace dubdesk {

struct TrackSample {
  std::optional<double> lufs;
  std::optional<double> speech;  // seconds; none without a recogniser
  std::optional<std::string> language;
  std::optional<float> confidence;  // set exactly when language is
};

// {"lufs", "speech", "language", "confidence"}, none and non-finite values as null.
Json track_sample_json(const TrackSample& sample);

// The excerpts of a film of `duration` seconds: length min(duration ÷ 3, 30) starting at
// 30 %, 50 % and 70 % of the duration less that length.
struct ExcerptPlan {
  double length = 0;
  double starts[3] = {0, 0, 0};
};
ExcerptPlan excerpt_plan(double duration);

// The tool's arguments that join the three excerpts of audio track `track`, meter them and
// give them as mono 16 kHz floats on standard output.
Args track_excerpt_args(const std::string& film, const ExcerptPlan& plan, std::size_t track);

// The speech samples of the spans (each held to the buffer), cut to 30 seconds.
std::vector<float> gather_speech(const std::vector<float>& samples,
                                 const std::vector<SpeechSpan>& spans);

// Measures every audio track of the current pick under a new ticket on the import
// counter, sending "job" events of the stage "tracks", and stores the languages found
// with the pick. The list in track order, or the first failure ("import.noVideo",
// "models.moving" while the models folder moves, "ffmpeg.missing", "ffmpeg.spawn", "io",
// "media.trackFailed", the recogniser's errors,
// "cancelled").
Result<std::vector<TrackSample>> measure_film_tracks(AppHandle& app, const Studio& studio,
                                                     PickedVideo& picked, const JobKinds& jobs,
                                                     const Auto& automation,
                                                     const RecognizerSource& recognizers);

}  // namespace dubdesk
