/*
 * Keeps one decoded span so that a play can start without decoding. The decode itself runs with
 * the mutex free; the kept span, the span being decoded and the load counter change only under it,
 * and loaded_ wakes the plays that wait for a decode.
 */
#include "audio/bed_cue.hpp"

#include <algorithm>
#include <memory>
#include <vector>

namespace dubdesk {

Result<ClipSamples> BedCue::load(const std::string& id, std::int64_t first, std::int64_t len,
                                 const std::function<Result<ClipSamples>()>& decode) {
  std::uint64_t mine = 0;
  {
    std::lock_guard lock(mutex_);
    // Only the load that still holds the latest number may store its result or clear loading_, so
    // an overtaken decode cannot replace a newer one.
    mine = ++load_;
    loading_ = Span{id, first, len};
  }
  auto decoded = decode();
  std::lock_guard lock(mutex_);
  if (load_ == mine) {
    loading_.reset();
    // The samples must start at the asked frame, because take() counts its offset from
    // kept_.first.
    if (decoded && decoded->channels > 0 && decoded->at == first) {
      kept_ = Span{id, first, len};
      samples_ = *decoded;
    }
  }
  loaded_.notify_all();
  return decoded;
}

Result<ClipSamples> BedCue::cue(const std::string& id, std::int64_t first, std::int64_t len,
                                const std::function<Result<ClipSamples>()>& decode) {
  {
    std::lock_guard lock(mutex_);
    if (samples_ && kept_.id == id && first >= kept_.first && first + len <= kept_.first + kept_.len) {
      return *samples_;
    }
  }
  return load(id, first, len, decode);
}

std::optional<ClipSamples> BedCue::take(const std::string& id, std::int64_t first,
                                        std::int64_t len) {
  std::unique_lock lock(mutex_);
  // A decode of a span without `first` is not waited for.
  loaded_.wait(lock, [&] { return !loading_ || !loading_->holds(id, first); });
  if (!samples_ || !kept_.holds(id, first)) return std::nullopt;
  const std::size_t channels = samples_->channels;
  const std::size_t frames = samples_->samples->size() / channels;
  const auto skip = static_cast<std::size_t>(first - kept_.first);
  if (skip >= frames) return std::nullopt;
  // With 500 frames kept from 1000, asking for 400 from 1200 skips 200 and gives the remaining
  // 300; a negative `len` counts as 0.
  const std::size_t count =
      std::min(frames - skip, static_cast<std::size_t>(std::max<std::int64_t>(len, 0)));
  if (skip == 0 && count == frames) return samples_;
  const auto begin = samples_->samples->begin() + static_cast<std::ptrdiff_t>(skip * channels);
  auto part = std::make_shared<const std::vector<float>>(
      begin, begin + static_cast<std::ptrdiff_t>(count * channels));
  return ClipSamples{std::move(part), samples_->channels, first};
}

}  // namespace dubdesk
