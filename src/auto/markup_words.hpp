#pragma once
// The recognition stage of the dialogue markup: the film's speech chunks heard one by one
// with the one loaded recogniser, the words of all of them in time order.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "auto/vad_chunks.hpp"
#include "core/error.hpp"
#include "core/job/job_ticket.hpp"
#include "infer/whisper_model.hpp"
#include "infer/whisper_words.hpp"

namespace dubdesk {

// The positions of the chunks in the order they are recognised: time order, or, when the
// language is still to be detected, longest first (equal lengths in time order), so that
// the language is heard on the longest stretch of speech.
std::vector<std::size_t> recognition_order(const std::vector<SpeechChunk>& chunks, bool detect);

struct HeardWords {
  std::optional<std::string> language;  // the one given, else the first one reported
  std::vector<Word> words;              // by start time
};

// Each chunk of at least a tenth of a second recognised in `language` ("auto" while none is
// known: the language of the first chunk heard is then used for every later one), times on
// the film's time line. `progress` gets the seconds of the chunks passed (skipped ones too)
// over the seconds of all chunks after each recognition. Failures: those of whisper_words,
// "cancelled" among them.
Result<HeardWords> recognise_chunks(const WhisperModel& model, std::span<const float> samples,
                                    const std::vector<SpeechChunk>& chunks,
                                    std::optional<std::string> language, const JobTicket& ticket,
                                    const std::function<void(double)>& progress);

}  // namespace dubdesk
