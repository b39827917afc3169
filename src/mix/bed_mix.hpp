#pragma once
// The bed of a mix as a byte stream: the decoded film bed, blended towards the separated
// stems where the weight lane is above 0, with the gain of the band lane applied to its
// speech band only. Sources and output are interleaved 32-bit float little-endian samples
// at 48 kHz with the bed's channel count, all starting at the same timeline position; the
// output has as many frames as the film source.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/wav/pipe_fill.hpp"
#include "dsp/envelope.hpp"
#include "mix/mix_manifest.hpp"

namespace dubdesk {

// Frames read from a source at a time, and the frames of the film kept on either side of
// the frame being shaped.
inline constexpr std::int64_t kBedBlock = 16384;
inline constexpr std::int64_t kBedReach = 600;

// The separated stems; the voice only when the blend uses it.
struct BedStems {
  std::unique_ptr<ByteReader> music;
  std::unique_ptr<ByteReader> effects;
  std::unique_ptr<ByteReader> voice;
};

class BedMix : public ByteReader {
 public:
  // `start` is the timeline position of the sources' first frame. A shape without `sep`
  // takes no stems.
  BedMix(unsigned channels, const Shape& shape, std::int64_t start,
         std::unique_ptr<ByteReader> film, std::optional<BedStems> stems);
  BedMix(const BedMix&) = delete;
  BedMix& operator=(const BedMix&) = delete;

  // 0 only at the end of the bed. A source's failure, and a stem that ends more than a
  // block before the film, give an error whose message is the text of "mix.bedUnreadable"
  // with the cause as "detail"; the frames delivered before it stay valid.
  tl::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> into) override;

 private:
  // Up to k frames of a source into one list per channel; "mix.bedUnreadable" with the
  // read's error.
  Result<std::int64_t> read_frames(ByteReader& source, std::int64_t k,
                                   std::vector<std::vector<float>>& into);
  Status decode_block();
  void blend(std::int64_t frames);
  void produce(std::int64_t count);
  Result<bool> refill();

  unsigned channels_;
  std::optional<std::vector<EnvelopeKnot>> weight_;
  float music_ = 0;
  float effects_ = 0;
  float voice_ = 0;
  std::optional<std::vector<EnvelopeKnot>> band_;
  std::optional<EnvelopeCursor> band_cursor_;
  std::unique_ptr<ByteReader> film_;
  std::optional<BedStems> stems_;

  std::vector<std::vector<float>> history_;
  std::int64_t base_;
  std::int64_t start_;
  std::int64_t decoded_;
  std::int64_t produced_;
  bool ended_ = false;
  std::vector<std::uint8_t> output_;
  std::size_t offset_ = 0;
  std::vector<std::uint8_t> scratch_;
  std::vector<std::vector<float>> block_;  // the film's frames of the block being decoded
  std::array<std::vector<std::vector<float>>, 3> stem_block_;  // music, effects, voice
  std::array<std::int64_t, 3> stem_frames_ = {0, 0, 0};  // delivered by each stem so far
  std::optional<AppError> failure_;
  TextFailure failure_text_;
};

}  // namespace dubdesk
