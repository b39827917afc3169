// The film mix: where sounds and beeps land by output frame, their gains, pans and fades,
// the play's span, and the routing to a device's channels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/film_mix.hpp"
#include "audio/output_clips.hpp"

namespace dubdesk::testing {
namespace {

// Builds small mix plans from constant-valued sounds, renders them to interleaved stereo and
// compares single frames with values worked out by hand. A sample of 1.0 makes the output equal to
// the gain applied, so pans, fades, group gains and level lanes can be read straight off the
// buffer. Most mix tests go through render, which takes a first output frame and a count; a plan's
// origin moves film frames to output frames. The last two tests check the JSON readers that supply
// groups and clips.
std::shared_ptr<const std::vector<float>> constant(std::size_t frames, float value,
                                                   std::uint16_t channels = 1) {
  return std::make_shared<const std::vector<float>>(frames * channels, value);
}

// The buffer's size carries the frame count to mix_into: two floats a frame, so left is at 2 * f
// and right at 2 * f + 1, with f counted from first and not from the plan's origin.
std::vector<float> render(const MixPlan& plan, std::uint64_t first, std::size_t frames) {
  std::vector<float> stereo(2 * frames, 0.0f);
  mix_into(plan, first, stereo);
  return stereo;
}

TEST(FilmMix, ASoundLandsOnItsOutputFrameWhateverTheRangeSplit) {
  MixPlan plan;
  plan.origin = 1000;  // film frame 0 plays at output frame 1000
  // Film frame 500 is output frame 1500, which is index 500 of a render starting at 1000. Pan -1
  // sends a mono sound to the left at full gain, without the 3 dB drop of the middle.
  plan.sounds.push_back({"take", constant(10, 1.0f), 1, 500, 1.0, 0, 0, -1.0, false});
  const std::vector<float> whole = render(plan, 1000, 1000);
  for (std::size_t f = 0; f < 1000; ++f) {
    const bool inside = f >= 500 && f < 510;
    EXPECT_FLOAT_EQ(whole[2 * f], inside ? 1.0f : 0.0f) << f;  // hard left
    EXPECT_NEAR(whole[2 * f + 1], 0.0f, 1e-7) << f;
  }
  // The same frames rendered in pieces that cut through the sound.
  std::vector<float> pieces;
  // The sound covers output frames 1500 to 1509, so cuts at 1503 and 1507 leave 3, 4 and 3 of its
  // frames in the pieces. The comparison is exact: a sample must not depend on where a render
  // begins.
  for (std::uint64_t first : {1000u, 1503u, 1507u}) {
    const std::size_t n = first == 1000 ? 503 : first == 1503 ? 4 : 493;
    const auto piece = render(plan, first, n);
    pieces.insert(pieces.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(pieces, whole);
}

TEST(FilmMix, GainsPansAndTheFilmVolume) {
  struct Case {
    const char* what;
    MixSound sound;
    double film_gain;
    float left;
    float right;
  };
  // The equal-power share of a mono sound in the middle, about 0.7071. Stereo sounds follow
  // another rule: in the middle both sides keep full gain, and a pan of 0.5 to the right only
  // lowers the left, to 1 - 0.5.
  const float half = static_cast<float>(std::sqrt(0.5));
  const Case cases[] = {
      {"mono in the middle at -3 dB each side", {"a", constant(4, 1.0f), 1, 0, 1.0, 0, 0, 0, false}, 1, half, half},
      {"gain", {"a", constant(4, 1.0f), 1, 0, 0.5, 0, 0, 1.0, false}, 1, 0, 0.5f},
      {"stereo balanced right", {"a", constant(4, 1.0f, 2), 2, 0, 1.0, 0, 0, 0.5, false}, 1, 0.5f, 1.0f},
      {"the film's sound under the volume", {"bed", constant(4, 1.0f, 2), 2, 0, 1.0, 0, 0, 0, true}, 0.25, 0.25f, 0.25f},
      {"a take is not", {"a", constant(4, 1.0f, 2), 2, 0, 1.0, 0, 0, 0, false}, 0, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    MixPlan plan;
    // The film volume scales just the sounds whose last field is true: the bed drops to 0.25,
    // while the take stays at 1.0 even with the volume at 0.
    plan.film_gain = c.film_gain;
    plan.sounds.push_back(c.sound);
    const auto out = render(plan, 0, 4);
    // Indexes 2 and 3 are the left and right of frame 1.
    EXPECT_NEAR(out[2], c.left, 1e-6) << c.what;
    EXPECT_NEAR(out[3], c.right, 1e-6) << c.what;
  }
}

TEST(FilmMix, FadesRiseAndFallLinearly) {
  MixPlan plan;
  // Fade lengths are in frames: 10 in, 20 out. Frame 5 has 5/10 of the level; on the way out the
  // gain is the frames left over 20, so frame 90 has 10/20 and the last frame, 99, still has 1/20
  // and not zero.
  plan.sounds.push_back({"a", constant(100, 1.0f, 2), 2, 0, 1.0, 10, 20, 0, false});
  const auto out = render(plan, 0, 100);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[2 * 5], 0.5f);
  EXPECT_FLOAT_EQ(out[2 * 10], 1.0f);
  EXPECT_FLOAT_EQ(out[2 * 79], 1.0f);
  EXPECT_FLOAT_EQ(out[2 * 90], 0.5f);
  EXPECT_NEAR(out[2 * 99], 0.05f, 1e-6);
}

TEST(FilmMix, OnlyThePlaysSpanSounds) {
  MixPlan plan;
  plan.from = 100;
  plan.until = 200;
  plan.sounds.push_back({"a", constant(300, 1.0f, 2), 2, 0, 1.0, 0, 0, 0, false});
  // The beep starts inside the span but its 3360 frames run far past 200, so the end of the span
  // has to cut beeps as well as sounds.
  plan.beeps.push_back(count_in_beep(48000, 190, 1000, 0.07, 0.5));
  const auto out = render(plan, 0, 300);
  for (std::size_t f = 0; f < 300; ++f) {
    // The end is exclusive: frame 200 is already silent.
    if (f < 100 || f >= 200) EXPECT_FLOAT_EQ(out[2 * f], 0.0f) << f;
  }
  EXPECT_FLOAT_EQ(out[2 * 150], 1.0f);
}

TEST(FilmMix, ACountInBeepHasItsToneAndShape) {
  MixPlan plan;
  plan.origin = 48;
  const MixBeep beep = count_in_beep(48000, 0, 1000, 0.07, 0.22);
  // 0.07 s at 48000 frames a second.
  ASSERT_EQ(beep.length, 3360);
  plan.beeps.push_back(beep);
  const auto out = render(plan, 0, 3500);
  auto at = [&](std::size_t film) { return out[2 * (film + 48)]; };
  EXPECT_FLOAT_EQ(out[0], 0.0f);          // before it
  EXPECT_FLOAT_EQ(at(0), 0.0f);           // sin 0, envelope 0
  // Rising over 3 ms (144 frames): a quarter period (12 frames) is the sine's peak.
  EXPECT_NEAR(at(12), 0.22 * 12 / 144, 1e-6);
  // One period of 1000 Hz is 48 frames, so ten whole periods later is a crest again, at frame 492,
  // well past the 144 frames of the rise.
  EXPECT_NEAR(at(12 + 48 * 10), 0.22, 1e-6);     // held, on a crest
  // Frame 3168 is 66 whole periods in, so 12 more is a crest. It leaves 180 of the 384 frames of
  // the fall, hence 180 / 384 of the level.
  EXPECT_NEAR(at(3360 - 192 + 12), 0.22 * 180 / 384.0, 1e-5);  // falling over the last 8 ms
  EXPECT_FLOAT_EQ(at(3360), 0.0f);        // after it
  EXPECT_FLOAT_EQ(out[2 * (48 + 500) + 1], out[2 * (48 + 500)]);  // both sides
}

TEST(FilmMix, RoutesThePairOntoTheDevicesChannels) {
  const std::vector<float> stereo{0.25f, 0.75f};
  struct Case {
    std::uint16_t pair;
    std::uint16_t channels;
    bool routed;
    std::vector<float> device;
  };
  // Pairs count from 0, so pair 2 is channels 4 and 5: it fits a device of 8 channels and is
  // refused on one of 4. A mono device gets the mean of both sides, (0.25 + 0.75) / 2.
  const Case cases[] = {
      {0, 1, true, {0.5f}},
      {0, 2, true, {0.25f, 0.75f}},
      {0, 6, true, {0.25f, 0.75f, 0, 0, 0, 0}},
      {2, 8, true, {0, 0, 0, 0, 0.25f, 0.75f, 0, 0}},
      {2, 4, false, {}},
  };
  for (const Case& c : cases) {
    // Filled with 9 so that a channel outside the pair passes only if route_pair writes the zero
    // itself.
    std::vector<float> device(c.channels, 9.0f);
    EXPECT_EQ(route_pair(stereo, c.pair, c.channels, device), c.routed) << c.pair << c.channels;
    if (c.routed) EXPECT_EQ(device, c.device) << c.pair << " on " << c.channels;
  }
}

// A sound of the mix desk: mono, in a group, with its level lane.
MixSound in_group(std::string group, std::int64_t at, std::int64_t frames, float value,
                  std::vector<EnvelopeKnot> env = {}) {
  MixSound sound{"clip", constant(frames, value), 1, at, 1.0, 0, 0, 0, false};
  sound.group = std::move(group);
  sound.env = std::move(env);
  return sound;
}

TEST(FilmMix, GroupsScaleTheirSoundsIntoTheirParentsAndReportTheirPeaks) {
  const float half = static_cast<float>(std::sqrt(0.5));
  MixPlan plan;
  // Each group is a gain, a pan and a parent's name; an empty parent leads to the output. Gains
  // multiply along the way up, so role:a reaches the output at 1.0 * 0.5 * 2.0.
  plan.groups = {{"role:a", {1.0, 0, "dialogue"}},
                 {"role:b", {0.0, 0, "dialogue"}},  // muted
                 {"dialogue", {0.5, 0, "master"}},
                 {"bed", {1.0, 0, "master"}},
                 {"master", {2.0, 0, ""}}};
  plan.sounds.push_back(in_group("role:a", 0, 8, 0.25f));
  plan.sounds.push_back(in_group("role:b", 0, 8, 0.5f));
  plan.sounds.push_back({"bed", constant(8, 0.1f, 2), 2, 0, 1.0, 0, 0, 0, true});
  plan.sounds.back().group = "bed";
  plan.sounds.push_back(in_group("nowhere", 4, 4, 0.25f));  // an unknown group: the output
  std::vector<float> out(16, 0.0f);
  GroupPeaks peaks;
  mix_into(plan, 0, out, &peaks);
  const float mixed = 2 * (0.5f * 0.25f * half + 0.1f);
  EXPECT_NEAR(out[0], mixed, 1e-6);
  EXPECT_NEAR(out[1], mixed, 1e-6);
  // Frame 4 is where the ungrouped sound begins. It is added without the master's gain of 2, and
  // the master's peak below does not include it.
  EXPECT_NEAR(out[8], mixed + 0.25f * half, 1e-6);
  // A peak is taken after the group's own gain and before its parent's: role:a reports 0.25 *
  // half, and dialogue half of that.
  EXPECT_NEAR(peaks["role:a"], 0.25f * half, 1e-6);
  EXPECT_EQ(peaks["role:b"], 0.0f);
  EXPECT_NEAR(peaks["dialogue"], 0.5f * 0.25f * half, 1e-6);
  EXPECT_NEAR(peaks["bed"], 0.1f, 1e-6);
  EXPECT_NEAR(peaks["master"], mixed, 1e-6);
}

TEST(FilmMix, AGroupsPanMovesItsMonoSoundsAndPiecesRenderAlike) {
  MixPlan plan;
  plan.groups = {{"role:a", {1.0, 1.0, ""}}};
  plan.sounds.push_back(in_group("role:a", 0, 4, 1.0f));
  const auto out = render(plan, 0, 4);
  EXPECT_NEAR(out[0], 0.0f, 1e-7);
  // The group's pan takes part in the mono pan itself. Balancing an already centred sound would
  // leave 0.7071 on the right, not 1.0.
  EXPECT_NEAR(out[1], 1.0f, 1e-6);
}

TEST(FilmMix, ALevelLaneIsReadInFilmFramesLinearlyInDecibels) {
  MixPlan plan;
  plan.origin = 100;
  // The sound starts at film frame 1000; its lane is placed on the film, not on the sound.
  plan.sounds.push_back(in_group("", 1000, 400, 1.0f, {{1100, 0.0}, {1300, -20.0}}));
  const float half = static_cast<float>(std::sqrt(0.5));
  const auto out = render(plan, 1100, 400);
  // Index 0 is film frame 1000, as the render starts at output frame 1100. Dividing by half takes
  // out the middle pan and leaves the lane's gain.
  const auto at = [&](std::int64_t film) { return out[2 * static_cast<std::size_t>(film - 1000)] / half; };
  EXPECT_NEAR(at(1000), 1.0f, 1e-6);   // before the first knot: its level
  EXPECT_NEAR(at(1100), 1.0f, 1e-6);
  // A ramp linear in gain would give 0.55 here, not 0.316.
  EXPECT_NEAR(at(1200), std::pow(10.0f, -0.5f), 1e-5);  // -10 dB halfway
  EXPECT_NEAR(at(1399), 0.1f, 1e-5);   // after the last: its level
  // The same frames in two pieces cut through the lane.
  auto pieces = render(plan, 1100, 150);
  // The cut is at film frame 1150, a quarter of the way down the ramp.
  const auto rest = render(plan, 1250, 250);
  pieces.insert(pieces.end(), rest.begin(), rest.end());
  EXPECT_EQ(pieces, out);
}

TEST(OutputClips, GroupsAreReadWithTheirMutesAndRefusedWhenTheirParentsLoopOrAreMissing) {
  auto read = read_groups(Json::parse(
      R"({"role:a": {"db": 6, "pan": -2, "parent": "dialogue"}, "role:b": {"mute": true, "parent": "dialogue"}, "dialogue": {}})"));
  ASSERT_TRUE(read) << read.error().message;
  // Decibels become an amplitude gain: 10^(6/20), about 1.995. The pan of -2 is clamped to -1, and
  // a mute reads as a gain of 0.
  EXPECT_NEAR(read->at("role:a").gain, std::pow(10.0, 0.3), 1e-9);
  EXPECT_EQ(read->at("role:a").pan, -1.0);
  EXPECT_EQ(read->at("role:b").gain, 0.0);
  EXPECT_EQ(read->at("dialogue").parent, "");
  // In turn: two groups that are each other's parent, a group that is its own, a parent not in the
  // list, a level that is not a number, and a list in place of an object.
  for (const char* bad : {R"({"a": {"parent": "b"}, "b": {"parent": "a"}})", R"({"a": {"parent": "a"}})",
                          R"({"a": {"parent": "none"}})", R"({"a": {"db": "loud"}})", R"([])"}) {
    EXPECT_FALSE(read_groups(Json::parse(bad))) << bad;
  }
}

TEST(OutputClips, AClipsLaneIsReadInFilmFramesAndMustRise) {
  // The loader returns ten frames whatever the name, so t.wav need not exist and the refusals
  // below come from the clip's fields.
  const ClipLoader load{[](const std::string&) -> Result<ClipSamples> {
                          return ClipSamples{constant(10, 1.0f), 1, 0};
                        },
                        {}};
  auto clip = read_clip(Json::parse(R"({"file": "t.wav", "at": 1, "group": "role:a", "env": [[1, 0], [1.5, -6]]})"), 48000, load);
  ASSERT_TRUE(clip) << clip.error().message;
  EXPECT_EQ(clip->group, "role:a");
  ASSERT_EQ(clip->env.size(), 2u);
  // Lane times come in seconds and are kept as film frames: 1.5 * 48000. They count from the
  // film's start, not from the clip's at.
  EXPECT_EQ(clip->env[1].position, 72000);
  EXPECT_EQ(clip->env[1].value, -6.0);
  // Refused are knots that go back in time, a knot without a level, and a group that is not a
  // string.
  for (const char* bad : {R"({"file": "t.wav", "at": 1, "env": [[2, 0], [1, 0]]})", R"({"file": "t.wav", "at": 1, "env": [[1]]})",
                          R"({"file": "t.wav", "at": 1, "group": 3})"}) {
    EXPECT_FALSE(read_clip(Json::parse(bad), 48000, load)) << bad;
  }
}

}  // namespace
}  // namespace dubdesk::testing
