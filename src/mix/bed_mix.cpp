/*
 * Pulls film and stems a block at a time, blends them, and filters the result once enough later
 * frames are known. Control runs from read to refill, which calls decode_block until a block has
 * its margin and then produce. decode_block appends to `history_` and moves `decoded_`; produce
 * consumes from it and moves `produced_`. Both are timeline positions, and `base_` is the position
 * of the first frame still held in `history_`.
 */
#include "mix/bed_mix.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/levels.hpp"
#include "dsp/speech_band.hpp"
#include "mix/plan_lanes.hpp"

namespace dubdesk {

namespace {

constexpr const char* kStemNames[3] = {"music", "effects", "voice"};

}  // namespace

// The history begins with 600 silent frames placed before `start`, so even the first frame has a
// full left margin for the filter.
BedMix::BedMix(unsigned channels, const Shape& shape, std::int64_t start,
               std::unique_ptr<ByteReader> film, std::optional<BedStems> stems)
    : channels_(channels),
      film_(std::move(film)),
      history_(channels, std::vector<float>(kBedReach, 0.0f)),
      base_(start - kBedReach),
      start_(start),
      decoded_(start),
      produced_(start),
      block_(channels) {
  if (shape.sep) {
    weight_ = envelope_lane(shape.sep->weight);
    music_ = static_cast<float>(shape.sep->music);
    effects_ = static_cast<float>(shape.sep->effects);
    voice_ = static_cast<float>(shape.sep->voice);
    stems_ = std::move(stems);
  }
  if (shape.band) {
    band_ = envelope_lane(*shape.band);
    band_cursor_.emplace(*band_);
  }
  for (auto& lists : stem_block_) lists.resize(channels);
}

Result<std::int64_t> BedMix::read_frames(ByteReader& source, std::int64_t k,
                                         std::vector<std::vector<float>>& into) {
  const std::size_t frame_bytes = std::size_t{4} * channels_;
  scratch_.resize(static_cast<std::size_t>(k) * frame_bytes);
  auto got = fill_from_pipe(source, scratch_);
  if (!got) return Unexpected(std::move(got).error());
  // Bytes of an incomplete last frame are dropped.
  const std::size_t frames = *got / frame_bytes;
  for (unsigned c = 0; c < channels_; ++c) {
    std::vector<float>& list = into[c];
    list.resize(frames);
    for (std::size_t j = 0; j < frames; ++j) {
      std::memcpy(&list[j], scratch_.data() + j * frame_bytes + c * 4, 4);
    }
  }
  return static_cast<std::int64_t>(frames);
}

// Towards the stems where the weight is above 0; a stem that delivered fewer frames adds
// nothing for the missing ones.
void BedMix::blend(std::int64_t frames) {
  // Same order as `stem_block_`, with the voice last so that a loop limit of 2 leaves it out.
  const float gains[3] = {music_, effects_, voice_};
  const bool with_voice = stems_->voice && voice_ != 0;
  EnvelopeCursor weight(*weight_);
  std::array<std::int64_t, 3> got{};
  for (int s = 0; s < 3; ++s) got[s] = static_cast<std::int64_t>(stem_block_[s][0].size());
  for (std::int64_t j = 0; j < frames; ++j) {
    const float w = static_cast<float>(std::clamp(weight.value_at(decoded_ + j), 0.0, 1.0));
    if (w == 0) continue;
    for (unsigned c = 0; c < channels_; ++c) {
      float stem = 0;
      for (int s = 0; s < (with_voice ? 3 : 2); ++s) {
        // Past a stem's end the film is still faded by 1 - w; only the stem's share is missing.
        if (j < got[s]) stem += stem_block_[s][c][j] * gains[s];
      }
      float& x = block_[c][j];
      // With w 0.25, film 0.8 and stem sum 0.4, the result is 0.6 + 0.1 = 0.7.
      x = (1 - w) * x + w * stem;
    }
  }
}

Status BedMix::decode_block() {
  auto film = read_frames(*film_, kBedBlock, block_);
  if (!film) return Unexpected(std::move(film).error());
  const std::int64_t f = *film;
  if (stems_ && weight_) {
    ByteReader* sources[3] = {stems_->music.get(), stems_->effects.get(),
                              voice_ != 0 ? stems_->voice.get() : nullptr};
    for (int s = 0; s < 3; ++s) {
      for (auto& list : stem_block_[s]) list.clear();
      if (!sources[s]) continue;
      // Asks for as many frames as the film delivered, not a full block, so the stems never run
      // ahead of the film.
      auto got = read_frames(*sources[s], f, stem_block_[s]);
      if (!got) return Unexpected(std::move(got).error());
      stem_frames_[s] += *got;
    }
    blend(f);
  }
  for (unsigned c = 0; c < channels_; ++c) {
    history_[c].insert(history_[c].end(), block_[c].begin(), block_[c].end());
  }
  decoded_ += f;
  // A short block marks the film's end. The 600 zero frames give the last real frames a right
  // margin; `decoded_` does not count them, so they are never put out as bed.
  if (f < kBedBlock) {
    ended_ = true;
    for (auto& list : history_) list.resize(list.size() + kBedReach, 0.0f);
    // A stem that stopped long before the film is a damaged or truncated file, not a
    // shorter tail: blending it would leave a hole in the bed.
    if (stems_ && weight_) {
      const bool with_voice = stems_->voice && voice_ != 0;
      for (int s = 0; s < (with_voice ? 3 : 2); ++s) {
        // Compares totals since `start_`. With 100000 film frames, a stem of 83000 is 17000 short
        // and fails, while one of 90000 is 10000 short and passes.
        if (decoded_ - start_ - stem_frames_[s] > kBedBlock) {
          return Unexpected(error_new(ErrorCode::MixBedUnreadable)
                                .with_detail(std::string("the ") + kStemNames[s] +
                                             " stem ends before the film"));
        }
      }
    }
  }
  return {};
}

void BedMix::produce(std::int64_t count) {
  const std::size_t frame_bytes = std::size_t{4} * channels_;
  output_.resize(static_cast<std::size_t>(count) * frame_bytes);
  offset_ = 0;
  const float* taps = speech_band_taps().data();
  for (std::int64_t k = 0; k < count; ++k) {
    const std::int64_t pos = produced_ + k;
    // As `base_` lies 600 before `produced_`, i equals k + 600, and the filter's window starting
    // at i - 600 stays inside the history.
    const auto i = static_cast<std::size_t>(pos - base_);
    const float gain = band_cursor_ ? static_cast<float>(db_factor(band_cursor_->value_at(pos))) : 1.0f;
    for (unsigned c = 0; c < channels_; ++c) {
      const float x = history_[c][i];
      float y = x;
      // A gain of exactly 1 skips the costly filter and passes the sample through unchanged.
      if (gain != 1.0f) {
        const float bp = speech_band_sum(taps, history_[c].data() + (i - kBedReach));
        // Only the band is scaled and the remainder is added back: x 1.0, band 0.6 and gain 0.5
        // give 0.3 + 0.4 = 0.7.
        y = bp * gain + (x - bp);
      }
      std::memcpy(output_.data() + static_cast<std::size_t>(k) * frame_bytes + c * 4, &y, 4);
    }
  }
  produced_ += count;
  // Keeps the 600 frames before the next one to produce, as its left margin; this drops exactly
  // `count` frames.
  const std::int64_t drop = produced_ - kBedReach - base_;
  for (auto& list : history_) list.erase(list.begin(), list.begin() + drop);
  base_ = produced_ - kBedReach;
}

// True once frames wait in the output, false at the end of the bed.
Result<bool> BedMix::refill() {
  for (;;) {
    if (ended_) {
      // After the end the remaining frames go out in blocks, the last one possibly shorter.
      const std::int64_t rem = decoded_ - produced_;
      if (rem < 1) return false;
      produce(std::min(rem, kBedBlock));
      return true;
    }
    // A full block needs 16384 + 600 frames ahead. The first call therefore decodes two blocks, as
    // 16384 frames are too few and 32768 are enough.
    if (decoded_ < produced_ + kBedBlock + kBedReach) {
      if (auto decoded = decode_block(); !decoded) return Unexpected(std::move(decoded).error());
      continue;
    }
    produce(kBedBlock);
    return true;
  }
}

tl::expected<std::size_t, std::error_code> BedMix::read(std::span<std::uint8_t> into) {
  // A failure is final: every later read returns it again without touching the sources.
  if (failure_) return tl::unexpected(std::error_code(1, failure_text_));
  if (offset_ == output_.size()) {
    auto more = refill();
    if (!more) {
      failure_ = std::move(more).error();
      // The error code refers to `failure_text_`, a member, so this object must outlive the codes
      // it returns.
      return tl::unexpected(failure_text_.error(*failure_));
    }
    if (!*more) return 0;
  }
  // Hands out what is left of the current block, at most; the next block is made only when this
  // one is used up. Callers pass a non-empty span, since they take 0 as the end.
  const std::size_t count = std::min(into.size(), output_.size() - offset_);
  if (count > 0) std::memcpy(into.data(), output_.data() + offset_, count);
  offset_ += count;
  return count;
}

}  // namespace dubdesk
