// The generated room-tone fill over a synthetic clip plan: levels, gaps, spans, loops and
// the writer, and sources decoded by the real tool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "process/process_fixture.hpp"
#include "process/room_tone_fill.hpp"
#include "process/room_tone_levels.hpp"
#include "process/room_tone_source.hpp"
#include "process/room_tone_writer.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

bool every_role(std::string_view) { return true; }

FillClip clip_of(std::string role, std::int64_t start, std::int64_t length,
                 std::string cue = "") {
  FillClip clip;
  clip.role = std::move(role);
  clip.take = clip.role + "-t1.wav";
  clip.cue = std::move(cue);
  clip.start = start;
  clip.length = length;
  return clip;
}

TEST(DialogueGaps, GapsRunFromZeroToTheRenderEndAndMutedRolesDoNotCount) {
  RoomTonePlan plan;
  plan.roles = {{"muted", 0, true}};
  plan.clips = {clip_of("a", -100, 1100), clip_of("muted", 1500, 1000), clip_of("b", 3000, 1000),
                clip_of("a", 3500, 200), clip_of("b", 4000, 0)};
  EXPECT_EQ(dialogue_gaps(plan, 6000),
            (std::vector<TimelineRange>{{1000, 3000}, {4000, 6000}}));
  // A clip beyond the render's length extends the end; a plan of nothing is one gap.
  plan.clips.push_back(clip_of("a", 7000, 500));
  EXPECT_EQ(dialogue_gaps(plan, 6000),
            (std::vector<TimelineRange>{{1000, 3000}, {4000, 7000}}));
  EXPECT_EQ(dialogue_gaps(RoomTonePlan{}, 500), (std::vector<TimelineRange>{{0, 500}}));
}

TEST(RoomToneSpans, EachGapTakesTheTonesOfTheDialogueAroundIt) {
  RoomTonePlan plan;
  plan.clips = {clip_of("a", 1000, 1000), clip_of("b", 3000, 1000), clip_of("c", 5000, 1000)};
  const std::map<std::string, std::size_t> sources = {{"a", 1}, {"b", 2}};
  const auto gaps = dialogue_gaps(plan, 8000);
  EXPECT_EQ(room_tone_spans(plan, gaps, sources),
            (std::vector<FillSpan>{{0, 1000, 1, 1},      // before the first: its tone
                                   {2000, 3000, 1, 2},   // a to b
                                   {4000, 5000, 2, 0},   // c has no tone of its own
                                   {6000, 8000, 0, 0}})); // after the last
}

// 48 kHz mono 16-bit samples of a steady noise, as a WAV file.
void write_noise(const fs::path& path, std::size_t n, double peak, std::uint32_t seed = 7) {
  std::vector<float> x(n);
  for (auto& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(peak * (static_cast<double>(seed >> 8) / (1 << 24) * 2 - 1));
  }
  std::ofstream(path, std::ios::binary) << encode_wav24(x, 48000);
}

struct RoomToneSources : test::RealProcess {
  RoomToneContext context(const RoomTonePlan& plan) const {
    return RoomToneContext{plan, project / "processed", Result<fs::path>(tool), std::nullopt};
  }
};

TEST_F(RoomToneSources, ASourceOfUnderOneUsableSecondIsLeftOut) {
  RoomTonePlan plan;
  write_noise(scratch / "short.wav", 57600, 0.01);  // 1.2 s
  write_noise(scratch / "long.wav", 96000, 0.01);   // 2 s
  auto none = load_room_tone_source(context(plan), scratch / "short.wav", every_role);
  ASSERT_TRUE(none) << error_text(none.error());
  EXPECT_FALSE(*none);
  auto some = load_room_tone_source(context(plan), scratch / "long.wav", every_role);
  ASSERT_TRUE(some) << error_text(some.error());
  ASSERT_TRUE(*some);
  // 2 s less the skipped 0.5 s and the dropped 0.25 s.
  EXPECT_EQ((*some)->usable, 60000u);
  // Without cues or loudness the target is the source's own level: uniform noise of peak
  // 0.01 has a mean square of 0.01^2 / 3.
  EXPECT_NEAR((*some)->target_db, 10 * std::log10(1e-4 / 3), 0.3);
}

TEST_F(RoomToneSources, DecodingFailuresNameTheFile) {
  RoomTonePlan plan;
  std::ofstream(scratch / "broken.wav") << "not audio";
  auto broken = load_room_tone_source(context(plan), scratch / "broken.wav", every_role);
  ASSERT_FALSE(broken);
  EXPECT_EQ(serialize_app_error(broken.error()),
            (Json{{"code", "media.audioUnreadable"}, {"params", {{"file", "broken.wav"}}}}));
  const RoomToneContext missing{plan, project / "processed",
                                Result<fs::path>(Unexpected(error_new(ErrorCode::FfmpegMissing))),
                                std::nullopt};
  auto no_tool = load_room_tone_source(missing, scratch / "broken.wav", every_role);
  ASSERT_FALSE(no_tool);
  EXPECT_EQ(no_tool.error().code, ErrorCode::FfmpegMissing);
}

// A tool that floods its error output before it writes a sample would stall for good if
// the error output were read only after the samples.
TEST_F(RoomToneSources, ErrorOutputIsDrainedWhileTheSamplesAreRead) {
  std::vector<float> samples(72000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 2 == 0) ? 0.01F : -0.01F;
  std::ofstream(scratch / "floats.raw", std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()),
             static_cast<std::streamsize>(samples.size() * sizeof(float)));
  const auto flooding = scratch.script(
      "flooding", "head -c 4194304 /dev/zero | tr '\\0' x >&2\ncat '" +
                      (scratch / "floats.raw").string() + "'");
  RoomTonePlan plan;
  const RoomToneContext context{plan, project / "processed", Result<fs::path>(flooding), std::nullopt};
  auto source = load_room_tone_source(context, scratch / "any.wav", every_role);
  ASSERT_TRUE(source) << error_text(source.error());
  ASSERT_TRUE(*source);
  EXPECT_EQ((*source)->usable, 60000u);
  EXPECT_NEAR((*source)->target_db, -40, 1e-3);
}

TEST_F(RoomToneSources, TheTargetIsTheFloorHeardInTheCuesPauses) {
  // A cue of 1 s voice at -10 dBFS with a pause of noise at about -60 dB in the middle.
  std::vector<float> cue = burst(48000 * 3, 0, 48000 * 3, 0.45);
  for (std::size_t i = 48000; i < 96000; ++i) cue[i] = (i % 2 == 0 ? 0.001F : -0.001F);
  write_take(project / "processed" / "L1.wav", cue);
  write_take(project / "processed" / "L2.wav", burst(48000, 0, 48000, 0.45));  // no pause
  RoomTonePlan plan;
  plan.clips = {clip_of("a", 0, 48000 * 3, "L1.wav"), clip_of("a", 200000, 48000, "L2.wav")};
  plan.clips[0].gain_db = -2;
  plan.roles = {{"a", -1, false}};
  plan.dialogue_db = 0.5;
  auto floor = cue_noise_floor(plan, project / "processed", every_role);
  ASSERT_TRUE(floor) << error_text(floor.error());
  ASSERT_TRUE(*floor);
  EXPECT_NEAR(**floor, -60 - 2 - 1 + 0.5, 0.01);
  // A muted role, or a filter refusing it, gives no floor; a missing cue is an error.
  plan.roles[0].muted = true;
  EXPECT_FALSE(cue_noise_floor(plan, project / "processed", every_role).value());
  plan.roles[0].muted = false;
  plan.clips.push_back(clip_of("b", 300000, 48000, "gone.wav"));
  auto missing = cue_noise_floor(plan, project / "processed", every_role);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ErrorCode::FileUnreadable);
  EXPECT_EQ(missing.error().params["file"], "processed/gone.wav");
}

TEST(TakeLoudnessTarget, OwnLevelPlusTheMedianOfTheTakesOffsets) {
  RoomTonePlan plan;
  plan.clips = {clip_of("a", 0, 100), clip_of("b", 0, 100), clip_of("c", 0, 100)};
  plan.take_lufs = {{"a-t1.wav", -20}, {"b-t1.wav", -26}, {"c-t1.wav", -23}};
  plan.master_db = -1;
  EXPECT_DOUBLE_EQ(take_loudness_target(plan, -70, every_role).value(), -70 + (-18 + 23 - 1));
  EXPECT_FALSE(take_loudness_target(plan, -70, [](std::string_view) { return false; }));
}

TEST(RoomToneLoops, LoopsJoinWithoutASeamAtTheirTargetLevel) {
  RoomToneSource source;
  source.samples.resize(60000);
  for (std::size_t i = 0; i < source.samples.size(); ++i) {
    source.samples[i] = static_cast<float>(0.1 * std::sin(2 * M_PI * 97 * i / 48000.0));
  }
  source.usable = 48000;
  source.target_db = -50;
  const RoomToneFill mono = make_room_tone_loops({source}, {}, 1);
  ASSERT_EQ(mono.loops[0].size(), 48000u - 2400u);
  const std::vector<float>& loop = mono.loops[0];
  double sum = 0;
  for (const float v : loop) sum += static_cast<double>(v) * v;
  EXPECT_NEAR(10 * std::log10(sum / loop.size()), -50, 1e-4);
  // The end blends into the samples before the loop's start, so wrapping is smooth.
  float step = 0;
  for (std::size_t i = 1; i < loop.size(); ++i) step = std::max(step, std::abs(loop[i] - loop[i - 1]));
  EXPECT_LE(std::abs(loop.back() - loop.front()), 1.5F * step);
  const RoomToneFill stereo = make_room_tone_loops({source}, {}, 2);
  for (std::size_t i = 0; i < loop.size(); i += 1000) {
    EXPECT_NEAR(stereo.loops[0][i], loop[i] * 0.70710678F, 1e-7F) << i;
  }
}

struct CollectedSink : ByteSink {
  tl::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes) override {
    writes.emplace_back(bytes.begin(), bytes.end());
    return {};
  }
  std::vector<float> floats() const {
    std::vector<std::uint8_t> all;
    for (const auto& w : writes) all.insert(all.end(), w.begin(), w.end());
    std::vector<float> out(all.size() / 4);
    std::memcpy(out.data(), all.data(), out.size() * 4);
    return out;
  }
  std::vector<std::vector<std::uint8_t>> writes;
};

std::vector<std::uint8_t> bytes_of(const std::vector<float>& samples) {
  std::vector<std::uint8_t> bytes(samples.size() * 4);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

// Loop k holds the constant k + 1, so the fill shows which loop plays.
RoomToneFill marked_fill(std::vector<FillSpan> spans, unsigned channels) {
  RoomToneFill fill;
  fill.loops = {std::vector<float>(10, 1.0F), std::vector<float>(10, 2.0F)};
  fill.spans = std::move(spans);
  fill.channels = channels;
  return fill;
}

TEST(RoomToneWriter, GapsFadeAtTheirEdgesAndCrossOverAroundTheirMiddle) {
  CollectedSink sink;
  RoomToneWriter writer(marked_fill({{2, 3, 0, 0}, {10, 4010, 0, 1}}, 1), sink);
  ASSERT_TRUE(writer.write_all(bytes_of(std::vector<float>(5000, 0.0F))));
  const std::vector<float> out = sink.floats();
  EXPECT_EQ(out[1], 0.0F);
  EXPECT_EQ(out[2], 1.0F);  // a one-sample gap at full gain
  EXPECT_EQ(out[3], 0.0F);
  // Edges fade over 960 samples: p - s + 1 of 960.
  EXPECT_FLOAT_EQ(out[10], 1.0F / 960);
  EXPECT_FLOAT_EQ(out[10 + 959], 1.0F);
  EXPECT_FLOAT_EQ(out[4009], 2.0F / 960);
  // Equal power across 2 x 960 samples centred on 2010.
  EXPECT_FLOAT_EQ(out[2010 - 960 - 1], 1.0F);
  EXPECT_FLOAT_EQ(out[2010], static_cast<float>(std::sqrt(0.5) * 1 + std::sqrt(0.5) * 2));
  EXPECT_FLOAT_EQ(out[2010 + 960], 2.0F);
  EXPECT_EQ(out[4500], 0.0F);
}

TEST(RoomToneWriter, StereoFramesGetOneValueAndPartialFramesWait) {
  CollectedSink sink;
  RoomToneWriter writer(marked_fill({{0, 1, 1, 1}, {1, 2, 0, 0}}, 2), sink);
  const std::vector<std::uint8_t> frames = bytes_of({0.5F, -0.5F, 0.25F, 0.0F});
  // One frame and 2 bytes: the frame goes out with the fill, 2 bytes wait.
  ASSERT_TRUE(writer.write_all(std::span(frames).first(10)));
  ASSERT_EQ(sink.writes.size(), 1u);
  EXPECT_EQ(sink.floats(), (std::vector<float>{2.5F, 1.5F}));
  // The rest completes the second frame.
  ASSERT_TRUE(writer.write_all(std::span(frames).subspan(10)));
  EXPECT_EQ(sink.writes.size(), 2u);
  EXPECT_EQ(sink.floats(), (std::vector<float>{2.5F, 1.5F, 1.25F, 1.0F}));
}

TEST_F(RoomToneSources, AFillServesEachRoleFromItsOwnTone) {
  write_noise(project / "room-tone.wav", 96000, 0.01, 1);
  write_noise(project / "room-tone-b.wav", 96000, 0.001, 2);
  RoomTonePlan plan;
  write_take(project / "processed" / "A1.wav", burst(48000, 0, 48000, 0.3));
  write_take(project / "processed" / "B1.wav", burst(48000, 0, 48000, 0.3));
  plan.clips = {clip_of("a", 0, 48000, "A1.wav"), clip_of("b", 96000, 48000, "B1.wav")};
  plan.render_length = 192000;
  plan.channels = 1;
  plan.project_room_tone = project / "room-tone.wav";
  plan.role_room_tones = {{project / "room-tone-b.wav", {"b"}}};
  auto fill = room_tone_fill(plan, project / "processed", Result<fs::path>(tool));
  ASSERT_TRUE(fill) << error_text(fill.error());
  ASSERT_TRUE(*fill);
  ASSERT_EQ((*fill)->loops.size(), 2u);
  EXPECT_EQ((*fill)->spans, (std::vector<FillSpan>{{48000, 96000, 0, 1}, {144000, 192000, 1, 1}}));
  // Nothing usable: no fill.
  plan.project_room_tone.reset();
  plan.role_room_tones.clear();
  EXPECT_FALSE(room_tone_fill(plan, project / "processed", Result<fs::path>(tool)).value());
}

}  // namespace
}  // namespace dubdesk
