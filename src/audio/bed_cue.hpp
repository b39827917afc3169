#pragma once
// The film's bed of the play the page expects next (the span a pass of the current line
// plays), decoded before it is asked for: the tool's run takes from a tenth of a second to
// over a second on a busy machine, which a play would otherwise wait for before it starts.
// One span is kept, the one cued or the one the last play decoded at its start (a pass
// again on the same line starts on it); a play whose bed starts inside it takes what it
// holds, and waits for a decode of it still running rather than decoding it again.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "audio/output_clips.hpp"
#include "core/error.hpp"

namespace dubdesk {

class BedCue {
 public:
  // Decodes `len` frames of project `id`'s bed from film frame `first` with `decode` and
  // keeps them in place of the span kept before; answers them.
  Result<ClipSamples> load(const std::string& id, std::int64_t first, std::int64_t len,
              const std::function<Result<ClipSamples>()>& decode);
  // As load, but a span within the kept one keeps it as it is.
  Result<ClipSamples> cue(const std::string& id, std::int64_t first, std::int64_t len,
                          const std::function<Result<ClipSamples>()>& decode);
  // Up to `len` frames of the kept span from `first` on, when it holds `first`; none else.
  std::optional<ClipSamples> take(const std::string& id, std::int64_t first, std::int64_t len);

 private:
  // A span of the bed: its project and its frames.
  struct Span {
    std::string id;
    std::int64_t first = 0;
    std::int64_t len = 0;
    bool holds(const std::string& at_id, std::int64_t at) const {
      return at_id == id && at >= first && at < first + len;
    }
  };

  std::mutex mutex_;
  std::condition_variable loaded_;
  Span kept_;
  std::optional<ClipSamples> samples_;
  // The decode under way, if any; a newer one takes its place, and a failed one keeps what
  // was kept before.
  std::optional<Span> loading_;
  std::uint64_t load_ = 0;
};

}  // namespace dubdesk
