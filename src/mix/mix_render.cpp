/*
 * Renders the plan block by block, with no second pass over the output. For each block it reads
 * the bed, opens the clips that start before the block's end, sums their samples into `voice`,
 * drops the clips that have ended, then adds the bed, applies the master and writes. What carries
 * over between blocks is `done`, `next`, the active clips and the bed's cursor, so blocks must be
 * made in timeline order. The bed's length is unknown until its stream runs short, so the end of
 * the output is settled on the way.
 */
#include "mix/mix_render.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "audio_file/parse.hpp"
#include "audio_file/samples.hpp"
#include "core/files.hpp"
#include "dsp/envelope.hpp"
#include "dsp/levels.hpp"
#include "mix/plan_lanes.hpp"

namespace dubdesk {

namespace {

// One clip sounding in the current block.
struct ActiveClip {
  // The whole file's samples, held from the block that reaches the clip's start to the one that
  // passes its end.
  std::vector<float> samples;
  bool constant = false;
  float gain = 0;  // when constant
  // Position in `plan.clips`, which also orders the active list.
  std::size_t index = 0;
  double level = 0;  // dB
  float left = 0;
  float right = 0;
  std::vector<EnvelopeKnot> lane;  // positions from the clip's start
};

// Reads a whole clip file into floats. A read failure is renamed to the path below the project,
// "processed/" and the file, in place of what the reader reported.
Result<std::vector<float>> clip_samples(const std::filesystem::path& processed,
                                        const PlanClip& clip) {
  auto image = read_existing_file(processed / clip.file);
  if (!image) {
    AppError error = std::move(image).error();
    error.params["file"] = "processed/" + clip.file;
    return Unexpected(std::move(error));
  }
  // A view into `image`, which must outlive the parsing and the conversion below.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(image->data()),
                                            image->size());
  auto info = parse_wav(bytes);
  if (!info) return Unexpected(std::move(info).error());
  // Nothing here resamples: plan positions count 48 kHz samples, so a file at another rate would
  // play at the wrong speed and length.
  if (info->rate != 48000) {
    return Unexpected(error_new(ErrorCode::MixStemRate).with_string("file", clip.file));
  }
  return wav_samples_f32(bytes, *info);
}

}  // namespace

Result<std::int64_t> render_mix(const MixManifest& plan, const std::filesystem::path& processed,
                                ByteReader* bed, std::int64_t min_len, ByteSink& sink,
                                const std::function<void(double)>& progress) {
  const unsigned channels = plan.layout == Layout::Stereo ? 2 : 1;
  std::map<std::string, const PlanRole*> roles;
  // Points into `plan.roles`; of two roles with the same id the later one counts.
  for (const PlanRole& role : plan.roles) roles[role.id] = &role;

  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < plan.clips.size(); ++i) {
    // A clip whose role is not in the plan is kept, and later gets a 0 dB strip and centre pan.
    const auto role = roles.find(plan.clips[i].role);
    if (role == roles.end() || !role->second->mute) order.push_back(i);
  }
  // Sorting by start lets `next` walk the list once; being stable, it keeps clips with equal
  // starts in plan order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return plan.clips[a].start < plan.clips[b].start;
  });
  // Muted clips are already out of `order`, so they do not lengthen the timeline.
  std::int64_t total = std::max<std::int64_t>(min_len, 0);
  for (std::size_t i : order) total = std::max(total, plan.clips[i].start + plan.clips[i].len);

  // A stream without a bed in the plan is still read and can still lengthen the output, but adds
  // no sound.
  const bool bed_mixed = bed && plan.bed;
  const std::vector<EnvelopeKnot> bed_lane = plan.bed ? envelope_lane(plan.bed->lane) : std::vector<EnvelopeKnot>{};
  const float bed_constant = plan.bed ? static_cast<float>(db_factor(plan.bed->db)) : 1.0f;
  EnvelopeCursor bed_cursor(bed_lane);
  const bool trimmed = plan.master != 0.0;
  const auto master = static_cast<float>(db_factor(plan.master));

  const std::size_t block_floats = channels * static_cast<std::size_t>(kMixBlock);
  std::vector<float> voice(block_floats);
  std::vector<float> bed_samples(block_floats);
  std::vector<std::uint8_t> bed_bytes(block_floats * 4);
  std::vector<std::uint8_t> out(block_floats * 4);
  std::vector<ActiveClip> active;  // in plan order
  std::size_t next = 0;
  bool bed_open = bed != nullptr;
  std::int64_t done = 0;
  for (;;) {
    // With 100000 frames in total and no bed, the blocks are 65536 and 34464 frames, and the third
    // pass finds 0 and returns 100000.
    const std::int64_t rem = std::clamp<std::int64_t>(total - done, 0, kMixBlock);
    std::int64_t block = bed_open ? kMixBlock : rem;
    std::int64_t bed_frames = 0;
    if (bed_open) {
      auto got = fill_from_pipe(*bed, bed_bytes);
      if (!got) return Unexpected(std::move(got).error());
      // The division drops an incomplete frame at the end of the stream.
      bed_frames = static_cast<std::int64_t>(*got / (4 * channels));
      // A short fill means the bed has ended, and the block shrinks to the longer of what the
      // timeline and the bed have left. With a total of 100000 and a bed of 70000 frames, the
      // second block gets 4464 bed frames and is 34464 long. A bed that ends exactly on a block
      // edge gives 0 frames here on the next pass.
      if (bed_frames < kMixBlock) {
        bed_open = false;
        block = std::max(rem, bed_frames);
      }
    }
    if (block == 0) return done;

    // Files are opened when their block comes up, so a missing or bad one fails the render after
    // earlier blocks were written.
    while (next < order.size() && plan.clips[order[next]].start < done + block) {
      const std::size_t index = order[next++];
      const PlanClip& clip = plan.clips[index];
      auto samples = clip_samples(processed, clip);
      if (!samples) return Unexpected(std::move(samples).error());
      const auto role = roles.find(clip.role);
      // Pan -1 gives angle 0 (left 1, right 0), pan 0 gives pi/4 (about 0.707 in both) and pan 1
      // gives pi/2 (right 1). The squares of the two sides add up to 1, so power stays level
      // across the pan. The fallback is pi/4, the centre.
      const double angle = role == roles.end() ? 0.7853981633974483
                                               : (role->second->pan + 1) * std::numbers::pi / 4;
      const double strip = role == roles.end() ? 0.0 : role->second->db;
      ActiveClip entry;
      entry.samples = std::move(*samples);
      entry.index = index;
      // Decibels add: a strip at -3, a clip gain of 2 and a dialogue level of -1 make -2 dB.
      entry.level = strip + clip.gain + plan.dialogue;
      // Without lane or fades one factor serves the whole clip, which spares a dB conversion per
      // sample.
      entry.constant = clip.lane.empty() && clip.fade_in == 0 && clip.fade_out == 0;
      entry.gain = static_cast<float>(db_factor(entry.level));
      entry.left = static_cast<float>(std::cos(angle));
      entry.right = static_cast<float>(std::sin(angle));
      entry.lane = envelope_lane(clip.lane);
      // Kept in plan order, not order of start: float sums depend on the order of their terms, so
      // overlapping clips are added in the same order in each block.
      const auto at = std::upper_bound(active.begin(), active.end(), index,
                                       [](std::size_t i, const ActiveClip& a) { return i < a.index; });
      active.insert(at, std::move(entry));
    }

    std::fill_n(voice.begin(), static_cast<std::size_t>(block) * channels, 0.0f);
    for (const ActiveClip& a : active) {
      const PlanClip& clip = plan.clips[a.index];
      // A clip that starts before 0 or before this block is entered partway, at `p` below.
      const std::int64_t from = std::max(clip.start, done);
      const std::int64_t to = std::min(clip.start + clip.len, done + block);
      EnvelopeCursor lane(a.lane);
      for (std::int64_t t = from; t < to; ++t) {
        const std::int64_t p = t - clip.start;
        // A file shorter than the clip's planned length is padded with silence; samples beyond
        // that length are not reached.
        const float s = p < static_cast<std::int64_t>(a.samples.size()) ? a.samples[p] : 0.0f;
        float gain = a.gain;
        if (!a.constant) {
          // Rises from 0 at the first sample to 1 at `fade_in`: with 480, sample 240 gets 0.5.
          const double fi = clip.fade_in != 0
                                ? std::min(static_cast<double>(p) / static_cast<double>(clip.fade_in), 1.0)
                                : 1.0;
          // Falls to exactly 0 on the last sample: with a length of 48000 and a fade of 480,
          // sample 47759 gets 240 / 480 = 0.5 and sample 47999 gets 0.
          const double fo =
              clip.fade_out != 0
                  ? std::min(static_cast<double>(clip.len - 1 - p) / static_cast<double>(clip.fade_out), 1.0)
                  : 1.0;
          // The lane is in dB and joins the level before conversion; the fades are linear factors
          // and multiply after it.
          gain = static_cast<float>(fi * db_factor(lane.value_at(p) + a.level) * fo);
        }
        const std::size_t at = static_cast<std::size_t>(t - done) * channels;
        if (channels == 2) {
          voice[at] += s * gain * a.left;
          voice[at + 1] += s * gain * a.right;
        } else {
          voice[at] += s * gain;
        }
      }
    }
    // Frees the samples of clips that end within this block.
    std::erase_if(active, [&](const ActiveClip& a) {
      const PlanClip& clip = plan.clips[a.index];
      return clip.start + clip.len <= done + block;
    });

    // The bytes are taken as floats in the host's own byte order, as they are when written out
    // below.
    std::memcpy(bed_samples.data(), bed_bytes.data(),
                static_cast<std::size_t>(bed_frames) * channels * 4);
    for (std::int64_t i = 0; i < block; ++i) {
      float g = bed_constant;
      if (bed_mixed && !bed_lane.empty() && i < bed_frames) {
        g = static_cast<float>(db_factor(bed_cursor.value_at(done + i) + plan.bed->db));
      }
      for (unsigned c = 0; c < channels; ++c) {
        const std::size_t at = static_cast<std::size_t>(i) * channels + c;
        float value = voice[at];
        // Past `bed_frames` the buffer still holds samples of an earlier block, so the bound keeps
        // them from sounding again.
        if (bed_mixed && i < bed_frames) value = bed_samples[at] * g + voice[at];
        // Comes after the sum, so it trims voices and bed alike.
        if (trimmed) value *= master;
        std::memcpy(out.data() + at * 4, &value, 4);
      }
    }
    const std::size_t bytes = static_cast<std::size_t>(block) * channels * 4;
    if (auto written = sink.write_all(std::span(out.data(), bytes)); !written) {
      return Unexpected(error_new(ErrorCode::MixWriteFailed).with_detail(written.error()));
    }
    // The bed may play on past the timeline; the share done stops at the whole.
    progress(std::min(static_cast<double>(done + block) / static_cast<double>(std::max<std::int64_t>(total, 1)), 1.0));
    done += block;
  }
}

}  // namespace dubdesk
