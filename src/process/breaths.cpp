/*
 * Finds breaths by level and zero crossings, builds the filters that take them out, and renders
 * what those filters removed. Detection cuts samples into frames, keeps frames that are neither
 * noise floor nor speech, joins neighbouring runs and judges the length and surroundings of each
 * result. For a project it runs only on takes without a usable stored record, and the new records
 * are written in one step at the end. The ranges then feed the filter chain, which the removal
 * render applies to one take before subtracting the result from that take.
 */
#include "process/breaths.hpp"

#include <algorithm>

#include "core/commit.hpp"
#include "core/ordered_work.hpp"
#include "dsp/levels.hpp"
#include "dsp/runs.hpp"
#include "ffmpeg/filter_graph.hpp"
#include "ffmpeg/filter_number.hpp"
#include "ffmpeg/peak_limiter.hpp"
#include "process/level_render.hpp"
#include "process/process_context.hpp"
#include "process/take_updates.hpp"
#include "render/render_plan.hpp"
#include "takes/take_records.hpp"

namespace dubdesk {

namespace {

// This is 10 ms at 48 kHz. The frame counts in find_breaths depend on it, so changing it changes
// every duration there.
constexpr std::size_t kBreathFrame = 480;

struct BreathFrame {
  double level = 0;  // dB
  double crossings = 0;
};

// Samples left over after the last full frame are ignored. The crossings are sign changes per
// sample, with zero counted as positive: a 1 kHz tone changes sign about 20 times in 480 samples,
// or 0.042, while noisy sound gives far more.
std::vector<BreathFrame> breath_frames(std::span<const float> samples) {
  std::vector<BreathFrame> frames(samples.size() / kBreathFrame);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto frame = samples.subspan(i * kBreathFrame, kBreathFrame);
    int changes = 0;
    for (std::size_t k = 1; k < kBreathFrame; ++k) {
      if ((frame[k] >= 0) != (frame[k - 1] >= 0)) ++changes;
    }
    frames[i] = {power_db(mean_square(frame)), static_cast<double>(changes) / kBreathFrame};
  }
  return frames;
}

// No value means the take still has to be analysed. An empty list is a real result, a take without
// breaths, and must not be confused with it.
std::optional<std::vector<SampleRange>> stored_breaths(const Json& session,
                                                       const std::string& take) {
  const Json* value = take_entry_member(session, take, "breaths");
  if (value == nullptr) return std::nullopt;
  const auto read = breaths_from_value(*value);
  if (!read || read->v != 1) return std::nullopt;
  std::vector<SampleRange> ranges;
  for (const auto& range : read->ranges) ranges.emplace_back(range[0], range[1]);
  return ranges;
}

}  // namespace

std::vector<SampleRange> find_breaths(std::span<const float> samples) {
  const std::vector<BreathFrame> frames = breath_frames(samples);
  const std::size_t n = frames.size();
  if (n < 20) return {};
  std::vector<double> levels(n);
  std::transform(frames.begin(), frames.end(), levels.begin(),
                 [](const BreathFrame& frame) { return frame.level; });
  std::sort(levels.begin(), levels.end());
  // The tenth percentile stands for the background, and the 95th less 20 dB is the upper limit for
  // a breath. With a background of -70 dB and loud speech at -20 dB, a breath frame lies above -64
  // and at most at -40 dB. When the two percentiles are 26 dB apart or less, no frame can qualify.
  const double floor = levels[n / 10];
  const double ceiling = levels[n - n / 20 - 1] - 20;
  const auto breath_like = [&](std::size_t i) {
    return frames[i].level > floor + 6 && frames[i].level <= ceiling && frames[i].crossings > 0.08;
  };
  const auto loud_within = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (frames[i].level > ceiling) return true;
    }
    return false;
  };

  // Joins runs at most 5 frames (50 ms) apart unless a loud frame lies between them. The unsigned
  // subtraction relies on the runs coming in ascending order.
  std::vector<std::pair<std::size_t, std::size_t>> candidates;
  for (const auto [s, e] : runs_where(n, breath_like)) {
    if (!candidates.empty() && s - candidates.back().second <= 5 &&
        !loud_within(candidates.back().second, s)) {
      candidates.back().second = e;
    } else {
      candidates.emplace_back(s, e);
    }
  }

  std::vector<SampleRange> ranges;
  for (const auto& [s, e] : candidates) {
    // Length is judged after joining, so fragments count together. Runs 100 to 104 and 107 to 113
    // are each under 10 frames, but joined they span 13 and are kept, as samples 48000 to 54240
    // with the end exclusive.
    if (e - s < 10 || e - s > 100) continue;
    // Looks 50 ms to either side, cut off at the ends of the take. Speech on one side only is
    // normal for a breath, so both sides must be loud to reject it.
    const bool loud_before = loud_within(s >= 5 ? s - 5 : 0, s);
    const bool loud_after = loud_within(e, std::min(e + 5, n));
    if (loud_before && loud_after) continue;
    ranges.emplace_back(s * kBreathFrame, e * kBreathFrame);
  }
  return ranges;
}

Result<std::map<std::string, std::vector<SampleRange>>> detect_breaths(
    const ProcessContext& context, const std::filesystem::path& project, Json& session,
    const std::vector<std::string>& takes, std::size_t workers) {
  std::map<std::string, std::vector<SampleRange>> found;
  if (recipe_param(context.recipe, "breath") <= 0) return found;
  // The takes to decode, each once, in the order given.
  std::vector<std::string> fresh;
  for (const std::string& take : takes) {
    if (found.contains(take)) continue;
    std::optional<std::vector<SampleRange>> ranges = stored_breaths(session, take);
    if (!ranges) fresh.push_back(take);
    // The entry also marks the take as seen, so a repeated name is not queued twice. For a take
    // still to be decoded it is an empty placeholder, replaced once the workers are done.
    found[take] = ranges ? std::move(*ranges) : std::vector<SampleRange>();
  }
  // Sized before the workers start, so each one writes only its own element and no lock is needed.
  std::vector<std::vector<SampleRange>> detected(fresh.size());
  if (auto decoded = run_ordered(fresh.size(), workers,
                                 [&](std::size_t i) -> Status {
                                   const auto samples = render_to_samples(
                                       {{{project / "takes" / fresh[i]}}}, 48000, 1,
                                       context.runner());
                                   if (!samples) return Unexpected(samples.error());
                                   detected[i] = find_breaths(*samples);
                                   return {};
                                 });
      !decoded) {
    return Unexpected(std::move(decoded.error()));
  }
  std::vector<TakeUpdate> updates;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    // A take without breaths gets a record too, with no ranges, which spares it the decoding next
    // time.
    Breaths record{1, {}};
    for (const auto& [from, to] : detected[i]) record.ranges.push_back({from, to});
    updates.push_back({fresh[i], "breaths", breaths_to_value(record)});
    found[fresh[i]] = std::move(detected[i]);
  }
  if (auto applied = apply_take_updates(project, session, updates); !applied) {
    return Unexpected(std::move(applied.error()));
  }
  return found;
}

std::optional<std::string> cleanup_filters(const Recipe& recipe,
                                           std::span<const SampleRange> breaths) {
  std::string chain;
  for (const auto& part : {click_filter(recipe), plosive_filter(recipe), breath_filter(recipe, breaths)}) {
    if (!part) continue;
    if (!chain.empty()) chain += ',';
    chain += *part;
  }
  if (!chain.empty()) return chain;
  // With no filter to apply, the mode decides: when it is off there is nothing to render,
  // otherwise "anull" passes the sound through unchanged so that the noise reducer still has a
  // chain to run with.
  if (recipe.mode == NoiseMode::Off) return std::nullopt;
  return "anull";
}

// Subtracts by adding the clean render with its sign flipped. The take must first get the gain
// that render_denoised reports, or speech common to both would not cancel and would be heard in
// the result. The mix is not normalized, as amix would otherwise scale its inputs down, and it
// ends with the take.
Result<bool> render_removed(const ProcessContext& context, const std::filesystem::path& take,
                            const std::filesystem::path& destination,
                            std::span<const SampleRange> breaths) {
  const auto chain = cleanup_filters(context.recipe, breaths);
  if (!chain) return false;
  const auto clean = context.work_folder / "clean.wav";
  const auto gain = render_denoised(context, take, clean, *chain);
  if (!gain) return Unexpected(gain.error());
  const auto removed = context.work_folder / "removed.wav";
  // The take at the clean render's gain less the clean render: what the clean-up took out.
  const std::string graph =
      FilterGraph()
          .chain({"0:a"},
                 FilterChain(Filter("aresample").arg("48000"))
                     .then(Filter("aformat").set("channel_layouts", "mono"))
                     .then(Filter("volume").arg(filter_number(*gain, 2) + "dB")),
                 {"r"})
          .chain({"1:a"}, Filter("volume").arg("-1"), {"c"})
          .chain({"r", "c"},
                 FilterChain(Filter("amix")
                                 .set("inputs", "2")
                                 .set("normalize", "0")
                                 .set("duration", "first")
                                 .set("dropout_transition", "0"))
                     .then(Filter("volume").arg("5dB"))
                     .then(peak_limiter(kVoicePeakLimit)))
          .text();
  if (auto done = context
                      .run({"-y", "-i", take.string(), "-i", clean.string(), "-filter_complex",
                            graph, "-ar", "48000", "-ac", "1", "-c:a", "pcm_s24le",
                            removed.string()})
                      .run();
      !done) {
    return Unexpected(std::move(done.error()));
  }
  // The result is built in the work folder and moved only after the tool has succeeded, so a
  // failed run leaves the destination as it was.
  if (auto committed = commit_file(removed, destination, Commit::Replace); !committed) {
    return Unexpected(error_io(committed.error()));
  }
  return true;
}

}  // namespace dubdesk
