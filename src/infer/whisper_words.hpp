#pragma once
// Recognising one chunk of speech into timed words.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/job/job_ticket.hpp"
#include "infer/whisper_model.hpp"

namespace dubdesk {

// One text token of a recognition: its bytes as the recogniser gives them (a token may hold
// part of a multi-byte character, so they stay undecoded) and its times in seconds.
struct AsrToken {
  std::string text;
  double t0 = 0;
  float p = 0;
  double t1 = 0;
};

// One recognised word: seconds on the caller's time line, trimmed text that is never empty,
// and the mean probability of its tokens. The field order is also that of its JSON keys.
struct Word {
  double start = 0;
  double end = 0;  // never before start
  std::string text;
  float p = 0;
  bool operator==(const Word&) const = default;
};

// The word under assembly: its tokens' bytes joined, so a character split across tokens is
// decoded whole.
struct PendingWord {
  std::string bytes;
  double start = 0;
  double end = 0;
  float p_sum = 0;
  int count = 0;
};

// Appends the pending word to the list, unless its text is only white space: its bytes
// decoded (ill-formed sequences as U+FFFD) and trimmed, start + offset, the later of its end
// and start + offset, the mean probability.
void finish_word(double offset, const PendingWord& pending, std::vector<Word>& words);

// The recogniser's abort callback: stop once the ticket (the data) is stale. Only reads
// the ticket's counter, so it may run on any thread.
bool job_abort_check(void* ticket);

struct RecognisedChunk {
  std::string language;  // the detected code, or the one asked for when none was detected
  std::vector<Word> words;
};

// Recognises the samples in the language ("auto": detect it) with the model's
// threads; `offset` (seconds) is added to every time. Failures: "request.invalid" for a
// language with a NUL, "cancelled" once the ticket is stale (whatever the recogniser
// returned), "auto.asr" with "rc" for its failure code, "internal" for more samples than
// the recogniser counts.
Result<RecognisedChunk> whisper_words(const WhisperModel& model, std::span<const float> samples,
                                      double offset, std::string_view language,
                                      const JobTicket& ticket);

}  // namespace dubdesk
