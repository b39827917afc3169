#pragma once
// The mix of one play in film time: sounds (takes, guides, the film's bed) and count-in
// beeps placed on film frames, rendered for any range of output frames. A range is a pure
// function of the plan, so a changed plan renders the frames already written again and
// they come out as if it had held from the start.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dsp/envelope.hpp"

namespace dubdesk {

struct MixSound {
  std::string key;  // the caller's name for it, for edits
  std::shared_ptr<const std::vector<float>> samples;  // interleaved
  std::uint16_t channels = 1;  // 1 or 2
  std::int64_t at = 0;         // the film frame of its first sample
  double gain = 1;             // linear
  std::int64_t fade_in = 0;    // frames of linear rise from 0 at its start
  std::int64_t fade_out = 0;   // frames of linear fall to 0 at its end
  double pan = 0;              // -1 left … 1 right
  bool film = false;           // the film's own sound: under the play's volume and mute
  std::string group;           // the group it sums into; none or an unknown one: the output
  // Gain knots in dB on film frames, multiplied with `gain`: the mix's envelopes, ducking
  // and clip levels as the manifest computed them. None: flat.
  std::vector<EnvelopeKnot> env;

  std::int64_t frames() const {
    return static_cast<std::int64_t>(samples->size() / channels);
  }
};

// A sine tone that rises linearly to its level over 3 ms, holds, and falls to 0 over its
// last 8 ms.
struct MixBeep {
  std::int64_t at = 0;  // film frame
  double frequency = 1000;
  std::int64_t length = 0;  // frames
  double level = 0.22;      // linear
};

// A bus the mix desk's strips stand for (a role, the dialogue, the bed, the master): its
// sounds summed, panned, scaled by its gain and summed into its parent. Gain and pan change
// during a play without touching its sounds.
struct MixGroup {
  double gain = 1;     // linear; a muted group has 0
  double pan = 0;      // -1 … 1, added to the pan of each sound in it
  std::string parent;  // none: the output
};

// The peak of each group's output over a range, after its gain: the strips' meters.
using GroupPeaks = std::map<std::string, float>;

struct MixPlan {
  std::uint32_t rate = 48000;
  std::int64_t origin = 0;  // output frame of film frame 0
  std::int64_t from = 0;    // film frames [from, until) play
  std::int64_t until = INT64_MAX;
  double film_gain = 1;  // the play's volume, 0 when muted
  std::vector<MixSound> sounds;
  std::vector<MixBeep> beeps;
  std::map<std::string, MixGroup> groups;  // parents never loop (read_groups refuses it)
};

// The count-in beep at film frame `at`: `seconds` long (0.07 by default).
MixBeep count_in_beep(std::uint32_t rate, std::int64_t at, double frequency, double seconds,
                      double level);

// Adds the plan's sound at output frames [first, first + frames) into `stereo` (interleaved
// left, right; `frames` = its size / 2); `peaks`, when given, gets every group's peak.
void mix_into(const MixPlan& plan, std::uint64_t first, std::span<float> stereo,
              GroupPeaks* peaks = nullptr);

// Puts a stereo mix on a device of `channels`: pair 0 on the first two (both summed to one
// on a mono device), pair p > 0 on channels 2p and 2p + 1, every other channel silent.
// False when the device has fewer than 2p + 2 channels for p > 0.
bool route_pair(std::span<const float> stereo, std::uint16_t pair, std::uint16_t channels,
                std::span<float> device);

}  // namespace dubdesk
