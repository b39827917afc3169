/*
 * Runs the waveform model on one planar stereo chunk and folds its four sources into a voice and a
 * music stem, both planar as well.
 */
#include "separate/htdemucs.hpp"

#include <array>
#include <string>

namespace dubdesk {

Result<SeparatedChunk> Htdemucs::run(std::span<const float> chunk) {
  const std::array<std::int64_t, 3> shape = {1, 2, static_cast<std::int64_t>(segment_)};
  auto sources = session_.run("mix", shape, chunk, "sources");
  if (!sources) return Unexpected(error_new(ErrorCode::SeparateFailed).with_detail(sources.error()));
  const auto values = sources->values();
  const std::size_t stem = 2 * segment_;
  // At the default segment a source holds 687960 values and the output must hold 2751840; the
  // fixed offsets below rely on this.
  if (values.size() != 4 * stem) {
    return Unexpected(error_new(ErrorCode::SeparateFailed)
                          .with_detail(std::to_string(values.size()) +
                                       " output samples for a segment of " +
                                       std::to_string(segment_)));
  }
  SeparatedChunk out;
  out.voice.assign(values.begin() + 3 * stem, values.end());
  out.music.resize(stem);
  for (std::size_t j = 0; j < stem; ++j) out.music[j] = values[j] + values[stem + j] + values[2 * stem + j];
  return out;
}

}  // namespace dubdesk
