/*
 * Recognises one chunk and builds timed words from the result. whisper_words runs the
 * transcription under an abort callback, then text_tokens reads the tokens back from the context,
 * and assemble_words joins them into words that finish_word decodes and shifts by the offset. The
 * results live in the context until they are read, so no other recognition may run on it in
 * between.
 */
#include "infer/whisper_words.hpp"

#include <algorithm>
#include <climits>

#include "core/error_ints.hpp"
#include "core/utf8.hpp"
#include "core/utf8_text.hpp"
#include "infer/inference_threads.hpp"

namespace dubdesk {
namespace {

// The text tokens of the last recognition in order; end of text and every special and
// timestamp token (ids from end of text up) are left out.
std::vector<AsrToken> text_tokens(const WhisperShim& shim, whisper_context* ctx) {
  std::vector<AsrToken> tokens;
  const int eot = shim.token_eot(ctx);
  // A negative count is taken as zero, so the loop is skipped.
  const int segments = std::max(shim.n_segments(ctx), 0);
  for (int s = 0; s < segments; ++s) {
    const int count = std::max(shim.n_tokens(ctx, s), 0);
    for (int t = 0; t < count; ++t) {
      int id = 0;
      float p = 0;
      std::int64_t t0 = 0, t1 = 0;
      shim.token_info(ctx, s, t, &id, &p, &t0, &t1);
      if (id >= eot) continue;
      const char* text = shim.token_text(ctx, s, t);
      // Token times count hundredths of a second: a t0 of 150 becomes 1.5. A null text becomes an
      // empty one, which joins the word already open.
      tokens.push_back(AsrToken{text ? std::string(text) : std::string(),
                                static_cast<double>(t0) / 100.0, p,
                                static_cast<double>(t1) / 100.0});
    }
  }
  return tokens;
}

std::vector<Word> assemble_words(const std::vector<AsrToken>& tokens, double offset) {
  std::vector<Word> words;
  PendingWord pending;
  bool open = false;
  for (const AsrToken& token : tokens) {
    // A leading space starts a new word, and the first token opens one with or without it. The
    // tokens " hel", "lo", " you" give "hello" and "you", the first ending at the end time of
    // "lo".
    if (!open || (!token.text.empty() && token.text.front() == ' ')) {
      if (open) finish_word(offset, pending, words);
      pending = PendingWord{token.text, token.t0, token.t1, token.p, 1};
      open = true;
    } else {
      pending.bytes += token.text;
      pending.end = token.t1;
      pending.p_sum += token.p;
      ++pending.count;
    }
  }
  // No later token closes the last word, so it is finished here.
  if (open) finish_word(offset, pending, words);
  return words;
}

}  // namespace

// The count must be at least 1, as it divides the probability sum; assemble_words starts it at 1.
// Two tokens of 0.9 and 0.7 give 0.8. An end before the start is raised to the start, which makes
// a word of zero length.
void finish_word(double offset, const PendingWord& pending, std::vector<Word>& words) {
  const std::string text = utf8_lossy(pending.bytes);
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return;
  words.push_back(Word{pending.start + offset, std::max(pending.end, pending.start) + offset,
                       std::string(trimmed), pending.p_sum / static_cast<float>(pending.count)});
}

bool job_abort_check(void* ticket) { return static_cast<const JobTicket*>(ticket)->stale(); }

Result<RecognisedChunk> whisper_words(const WhisperModel& model, std::span<const float> samples,
                                      double offset, std::string_view language,
                                      const JobTicket& ticket) {
  if (language.find('\0') != std::string_view::npos) {
    return Unexpected(error_invalid("language code with a NUL"));
  }
  if (samples.size() > static_cast<std::size_t>(INT_MAX)) {
    return Unexpected(error_internal("more samples than the recogniser counts"));
  }
  const WhisperShim& shim = model.shim();
  whisper_context* ctx = model.context();
  const std::string code(language);
  JobTicket held = ticket;  // the callback's data, alive for the whole call
  const int rc = shim.transcribe(ctx, samples.data(), static_cast<int>(samples.size()),
                                 code.c_str(), model.threads(), job_abort_check, &held);
  // Staleness is tested before rc, so an aborted run reports as cancelled and not as a recogniser
  // failure, and a run that finished too late is dropped.
  if (ticket.stale()) return Unexpected(error_cancelled());
  if (rc != 0) return Unexpected(with_int(error_new(ErrorCode::AutoAsr), "rc", rc));
  RecognisedChunk chunk;
  const int detected = shim.lang_id(ctx);
  const char* name = detected >= 0 ? shim.lang_str(detected) : nullptr;
  chunk.language = name ? utf8_lossy(name) : code;
  chunk.words = assemble_words(text_tokens(shim, ctx), offset);
  return chunk;
}

}  // namespace dubdesk
