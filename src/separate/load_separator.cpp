/*
 * Picks the separator by the entry's name, opens the model and refuses it at load time if its
 * output is missing or its chunk length is out of range. A size the model fixes is used as
 * declared; otherwise the default applies.
 */
#include "separate/load_separator.hpp"

#include <string>

#include "separate/bandit.hpp"
#include "separate/htdemucs.hpp"
#include "separate/model_session.hpp"

namespace dubdesk {
namespace {

constexpr std::int64_t kShortestChunk = 512;

// None when chunks of `frames` at the rate can be run; else the refusal's detail.
std::optional<std::string> unusable(std::size_t dimension, std::int64_t declared,
                                    std::int64_t frames, std::int64_t rate) {
  // 60 s is 2880000 frames at 48000 Hz and 2646000 at 44100 Hz.
  const std::int64_t longest = 60 * rate;
  if (frames >= kShortestChunk && frames <= longest) return std::nullopt;
  return "input dimension " + std::to_string(dimension) + " of " + std::to_string(declared) +
         " gives chunks of " + std::to_string(frames) + " frames, outside " +
         std::to_string(kShortestChunk) + " to " + std::to_string(longest);
}

}  // namespace

Result<std::unique_ptr<Separator>> load_separator(const std::filesystem::path& models,
                                                  const ModelFile& entry) {
  const auto file = models / entry.name;
  const bool band_split = entry.name == kBanditModel;
  // The index of the time axis: "spec" is [1, 2, 1025, F], "mix" is [1, 2, segment].
  const std::size_t dimension = band_split ? 3 : 2;
  auto opened = open_model_session(file, dimension);
  if (!opened) return Unexpected(std::move(opened).error());
  const char* output = band_split ? "masks" : "sources";
  if (!opened->session.has_output(output)) {
    return Unexpected(error_model_load(file, std::string("no output ") + output));
  }
  if (band_split) {
    const std::int64_t frames = opened->size.value_or(kDefaultBanditFrames);
    // Far beyond the limit already; keeps 512 × frames within range.
    const std::int64_t chunk = frames > (1 << 24) ? frames : 512 * frames - 512;
    // Spectrum frames are checked as audio frames: 751 gives 384000, 2 gives exactly the shortest
    // 512, and 1 gives 0 and is refused. This also keeps Bandit's precondition of at least 2.
    if (auto refused = unusable(dimension, frames, chunk, 48000)) {
      return Unexpected(error_model_load(file, *refused));
    }
    return std::make_unique<Bandit>(session_masks(std::move(opened->session)),
                                    static_cast<std::size_t>(frames));
  }
  const std::int64_t segment = opened->size.value_or(kDefaultSegment);
  if (auto refused = unusable(dimension, segment, segment, 44100)) {
    return Unexpected(error_model_load(file, *refused));
  }
  return std::make_unique<Htdemucs>(std::move(opened->session), static_cast<std::size_t>(segment));
}

}  // namespace dubdesk
