// The mix render into a sink that keeps every block: block lengths and progress, clips
// placed with their gains, pans and fades from real WAV files, the bed and the master.
#include "mix/mix_render.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio_file/wav24.hpp"
#include "core/process/scratch_folder.hpp"

namespace dubdesk::mix_render_test {
namespace {

// Keeps the frames of every block written; can fail its n-th write.
class CountingSink : public ByteSink {
 public:
  // The count is zero-based and compared with the blocks already kept: 0 fails the first write, 2
  // the third, and the default -1 matches no count, so the sink takes everything.
  explicit CountingSink(unsigned channels, int fail_at = -1) : channels_(channels), fail_at_(fail_at) {}
  tl::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes) override {
    // The check comes before anything is stored, so a refused write leaves blocks and samples as
    // they were.
    if (static_cast<int>(blocks.size()) == fail_at_) {
      return tl::unexpected(std::error_code(EPIPE, std::system_category()));
    }
    // A frame is one 4-byte float per channel, so a stereo block of 524288 bytes counts as 65536
    // frames.
    blocks.push_back(static_cast<std::int64_t>(bytes.size() / (4 * channels_)));
    const std::size_t at = samples.size();
    samples.resize(at + bytes.size() / 4);
    // The bytes are copied rather than read through a cast pointer, because a byte span promises
    // no alignment for floats.
    std::memcpy(samples.data() + at, bytes.data(), bytes.size());
    return {};
  }
  std::vector<std::int64_t> blocks;
  std::vector<float> samples;

 private:
  unsigned channels_;
  int fail_at_;
};

// Samples that 24 bits hold exactly, so that the file gives back the very floats.
std::vector<float> exact_samples(std::size_t count, int step) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Each value is a whole number from 1000 to 4000999 divided by 2^23, so it stays below 0.5 and
    // fits a float's significand without rounding. Starting at 1000 keeps every sample nonzero, so
    // a sample that was left out can't pass for silence.
    samples[i] = std::ldexp(static_cast<float>(1000 + (static_cast<int>(i) * step) % 4000000), -23);
  }
  return samples;
}

class MixRender : public ::testing::Test {
 protected:
  // Returns the samples it encoded, so a test works out its expected output from them without
  // decoding the file. The rate is only passed to the encoder; the samples don't depend on it.
  std::vector<float> clip_file(const std::string& name, std::size_t count, int step = 7,
                               std::uint32_t rate = 48000) {
    const std::vector<float> samples = exact_samples(count, step);
    scratch_.write("processed/" + name, encode_wav24(samples, rate));
    return samples;
  }

  // Gain, fades and lane stay at the defaults of PlanClip, which the tests count on as 0 dB, no
  // fades and no lane.
  static PlanClip clip(std::string file, std::string role, std::int64_t start, std::int64_t len) {
    PlanClip c;
    c.file = std::move(file);
    c.role = std::move(role);
    c.start = start;
    c.len = len;
    return c;
  }

  Result<std::int64_t> render(const MixManifest& plan, ByteReader* bed, std::int64_t min_len,
                              CountingSink& sink) {
    // Cleared first, because some tests render several times with one fixture and compare the
    // shares of the last run alone.
    progress.clear();
    return render_mix(plan, scratch_ / "processed", bed, min_len, sink,
                      [this](double share) { progress.push_back(share); });
  }

  test::ScratchFolder scratch_;
  std::vector<double> progress;
};

std::string bed_bytes(const std::vector<float>& samples) {
  std::string bytes(samples.size() * 4, '\0');
  // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (!samples.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

TEST_F(MixRender, WritesBlocksToTheLongerOfTimelineAndBed) {
  struct Case {
    std::string name;
    std::int64_t min_len;
    std::int64_t bed_frames;  // -1: no bed reader
    std::vector<std::int64_t> blocks;
    std::vector<double> progress;
  };
  // Blocks hold 65536 frames and the last one takes the rest: 200000 - 3 * 65536 = 3392. Progress
  // is measured against the timeline, not the bed, and stops at 1: with a timeline of 100000 the
  // first block gives 0.65536 and later ones 1.0. With a timeline of 0 every block of the bed
  // reports 1.0.
  const std::vector<Case> cases = {
      {"nothing at all", 0, -1, {}, {}},
      {"silence of the minimum length", 100000, -1, {65536, 34464}, {0.65536, 1.0}},
      {"a bed past the timeline", 100000, 150000, {65536, 65536, 18928}, {0.65536, 1.0, 1.0}},
      {"a bed shorter than the timeline", 200000, 150000, {65536, 65536, 65536, 3392},
       {0.32768, 0.65536, 0.98304, 1.0}},
      {"a bed of whole blocks", 0, 131072, {65536, 65536}, {1.0, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MixManifest plan;
    plan.layout = Layout::Stereo;
    plan.bed = PlanBed{.db = -6.0};
    // The -1 of a case without a bed becomes 0 here, since a negative count cast to size_t would
    // ask for a huge vector. The factor 2 is for the interleaved stereo channels.
    std::vector<float> bed(static_cast<std::size_t>(std::max<std::int64_t>(c.bed_frames, 0)) * 2);
    for (std::size_t i = 0; i < bed.size(); ++i) bed[i] = 0.001f * static_cast<float>(i % 500);
    BytesReader reader(bed_bytes(bed));
    CountingSink sink(2);
    const auto done = render(plan, c.bed_frames < 0 ? nullptr : &reader, c.min_len, sink);
    ASSERT_TRUE(done) << error_text(done.error());
    EXPECT_EQ(sink.blocks, c.blocks);
    ASSERT_EQ(progress.size(), c.progress.size());
    for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_DOUBLE_EQ(progress[i], c.progress[i]);
    std::int64_t frames = 0;
    for (std::int64_t block : c.blocks) frames += block;
    EXPECT_EQ(*done, frames);
    // The bed at its constant gain, then silence.
    const auto gain = static_cast<float>(std::exp2(-6.0 * 3.321928094887362 / 20));
    // Compared bit for bit in value, so the expected side repeats the float arithmetic with a gain
    // already rounded to float, about 0.501 for -6 dB. Past the bed's end the output must be
    // exactly zero.
    for (std::size_t i = 0; i < sink.samples.size(); ++i) {
      const float expected = i < bed.size() ? bed[i] * gain + 0.0f : 0.0f;
      ASSERT_EQ(sink.samples[i], expected) << i;
    }
  }
}

TEST_F(MixRender, PansStereoClipsAndLeavesMonoUnpanned) {
  const std::vector<float> s = clip_file("c.wav", 1000);
  struct Case {
    std::string name;
    Layout layout;
    std::vector<PlanRole> roles;
    float left;
    float right;
  };
  const auto quarter = static_cast<float>(std::cos(std::acos(-1.0) / 4));
  // The gains follow a quarter circle, cosine for the left and sine for the right. At hard right
  // the cosine of a right angle comes out as a tiny nonzero number, so that case computes it
  // instead of writing 0. The mono case never uses its right value.
  const std::vector<Case> cases = {
      {"hard left", Layout::Stereo, {{"r", 0, false, -1}}, 1.0f, 0.0f},
      {"centre", Layout::Stereo, {{"r", 0, false, 0}}, 0.70710677f, 0.70710677f},
      {"hard right", Layout::Stereo, {{"r", 0, false, 1}}, static_cast<float>(std::cos(std::acos(-1.0) / 2)), 1.0f},
      {"a role without a strip plays centred", Layout::Stereo, {}, quarter, quarter},
      {"mono ignores the pan", Layout::Mono, {{"r", 0, false, -1}}, 1.0f, 0.0f},
  };
  // Ties the computed centre gain to the literal of the centre case, so a missing strip and a pan
  // of 0 are held to the same float.
  EXPECT_EQ(quarter, 0.70710677f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MixManifest plan;
    plan.layout = c.layout;
    plan.roles = c.roles;
    // The clip starts at 100 and no minimum length is given, so the mix ends with the clip at 1100
    // frames, the first 100 of them silent.
    plan.clips = {clip("c.wav", "r", 100, 1000)};
    const unsigned channels = c.layout == Layout::Stereo ? 2 : 1;
    CountingSink sink(channels);
    ASSERT_TRUE(render(plan, nullptr, 0, sink));
    ASSERT_EQ(sink.samples.size(), 1100u * channels);
    for (std::size_t t = 0; t < 1100; ++t) {
      const float x = t < 100 ? 0.0f : s[t - 100];
      if (channels == 1) {
        ASSERT_EQ(sink.samples[t], 0.0f + x * 1.0f) << t;
      } else {
        ASSERT_EQ(sink.samples[2 * t], 0.0f + x * 1.0f * c.left) << t;
        ASSERT_EQ(sink.samples[2 * t + 1], 0.0f + x * 1.0f * c.right) << t;
      }
    }
  }
}

TEST_F(MixRender, GainsFadesLanesAndLengths) {
  const std::vector<float> s = clip_file("long.wav", 3000);
  const std::vector<float> short_file = clip_file("short.wav", 500, 11);
  MixManifest plan;
  plan.layout = Layout::Mono;
  plan.dialogue = -1.5;
  // The pan of 0.7 must have no effect, as the layout is mono.
  plan.roles = {{"r", 3.0, false, 0.7}};
  PlanClip faded = clip("long.wav", "r", 0, 2000);  // cut at 2000 of its 3000 samples
  faded.fade_in = 480;
  faded.fade_out = 480;
  faded.gain = -2.0;
  // The lane runs in a straight line in dB between its points and holds -6 dB after sample 1000.
  faded.lane = {{0, 0.0}, {1000, -6.0}};
  PlanClip padded = clip("short.wav", "r", 10000, 800);  // 300 samples of silence after it
  plan.clips = {faded, padded};
  CountingSink sink(1);
  ASSERT_TRUE(render(plan, nullptr, 0, sink));
  ASSERT_EQ(sink.samples.size(), 10800u);
  const double level = 3.0 - 2.0 - 1.5;
  // The gain expected at sample p of the faded clip. The fades are linear factors, while lane and
  // level add up in dB. At p = 240 the fade-in gives 0.5, the lane -1.44 dB and the level -0.5 dB,
  // so the result is about 0.5 * 0.80 = 0.40.
  const auto at = [&](std::int64_t p) {
    const double fi = std::min(static_cast<double>(p) / 480, 1.0);
    // Counted from the last sample, 1999, so the factor is still 480 / 480 at 1519, 479 / 480 at
    // 1520 and 0 at 1999.
    const double fo = std::min(static_cast<double>(2000 - 1 - p) / 480, 1.0);
    const double lane = p >= 1000 ? -6.0 : -6.0 * static_cast<double>(p) / 1000;
    return static_cast<float>(fi * std::exp2((lane + level) * 3.321928094887362 / 20) * fo);
  };
  EXPECT_EQ(sink.samples[0], 0.0f);     // the fade-in starts from silence
  EXPECT_EQ(sink.samples[1999], 0.0f);  // the fade-out reaches it at the last sample
  // The positions sit on both sides of each bend: 479 and 480 where the fade-in ends, 1000 where
  // the lane goes flat, 1519 and 1520 where the fade-out begins.
  for (std::int64_t p : {1L, 240L, 479L, 480L, 700L, 1000L, 1500L, 1519L, 1520L, 1998L}) {
    EXPECT_EQ(sink.samples[p], 0.0f + s[p] * at(p)) << p;
  }
  for (std::int64_t t = 2000; t < 10000; ++t) ASSERT_EQ(sink.samples[t], 0.0f) << t;
  // No lane and no fades: one gain, of its strip, its own 0 dB and the dialogue level.
  const auto constant = static_cast<float>(std::exp2((3.0 + 0.0 - 1.5) * 3.321928094887362 / 20));
  for (std::int64_t p = 0; p < 800; ++p) {
    ASSERT_EQ(sink.samples[10000 + p], p < 500 ? 0.0f + short_file[p] * constant : 0.0f) << p;
  }
}

TEST_F(MixRender, OverlapsAddAndMutedRolesAreNeverOpened) {
  const std::vector<float> a = clip_file("a.wav", 70000, 3);
  const std::vector<float> b = clip_file("b.wav", 70000, 5);
  MixManifest plan;
  plan.layout = Layout::Mono;
  plan.roles = {{"quiet", 0, true, 0}, {"r", 0, false, 0}};
  // Spanning two blocks, both starting together; the muted role's file does not exist.
  plan.clips = {clip("a.wav", "r", 5, 70000), clip("gone.wav", "quiet", 0, 100),
                clip("b.wav", "r", 5, 70000)};
  CountingSink sink(1);
  const auto done = render(plan, nullptr, 0, sink);
  ASSERT_TRUE(done) << error_text(done.error());
  EXPECT_EQ(*done, 70005);
  // The sum is built in plan order, a before b, because float addition can round differently in
  // another order.
  for (std::size_t t = 5; t < 70005; ++t) {
    ASSERT_EQ(sink.samples[t], 0.0f + a[t - 5] * 1.0f + b[t - 5] * 1.0f) << t;
  }
}

TEST_F(MixRender, TheBedLaneAndTheMaster) {
  std::vector<float> bed(2 * 70000);
  for (std::size_t i = 0; i < bed.size(); ++i) bed[i] = 0.3f * std::sin(0.001f * static_cast<float>(i));
  const std::vector<float> s = clip_file("c.wav", 500);
  for (double master : {0.0, -3.0}) {
    SCOPED_TRACE(master);
    MixManifest plan;
    plan.layout = Layout::Stereo;
    plan.master = master;
    // The lane is still falling at frame 65536, so its value has to carry on correctly over the
    // block boundary. At frame 65000 it stands at -10 dB, and with the bed's 2 dB the gain is that
    // of -8 dB, about 0.398.
    plan.bed = PlanBed{.db = 2.0, .lane = {{60000, 0.0}, {70000, -20.0}}};
    // The role has no strip in the plan, so the voice plays centred at 0.7071 on each side.
    plan.clips = {clip("c.wav", "none", 65000, 500)};
    BytesReader reader(bed_bytes(bed));
    CountingSink sink(2);
    ASSERT_TRUE(render(plan, &reader, 0, sink));
    ASSERT_EQ(sink.samples.size(), bed.size());
    const auto m = static_cast<float>(std::exp2(master * 3.321928094887362 / 20));
    const auto pan = 0.70710677f;
    for (std::size_t f = 0; f < 70000; ++f) {
      const double lane = f <= 60000 ? 0.0 : -20.0 * static_cast<double>(f - 60000) / 10000;
      const auto g = static_cast<float>(std::exp2((lane + 2.0) * 3.321928094887362 / 20));
      const float voice = f >= 65000 && f < 65500 ? 0.0f + s[f - 65000] * 1.0f * pan : 0.0f;
      for (std::size_t c = 0; c < 2; ++c) {
        const float mixed = bed[2 * f + c] * g + voice;
        // A master of exactly 0 dB leaves the mixed bits alone.
        ASSERT_EQ(sink.samples[2 * f + c], master == 0.0 ? mixed : mixed * m) << f;
      }
    }
  }
}

TEST_F(MixRender, Refusals) {
  clip_file("fast.wav", 100, 7, 44100);
  scratch_.write("processed/bad.wav", "RIFF0000WAVEjunk");
  clip_file("ok.wav", 100);
  struct Case {
    std::string name;
    std::vector<PlanClip> clips;
    int sink_fails_at;
    bool failing_bed;
    std::string error;
  };
  // The wording of the system's message differs between platforms, so it is fetched here instead
  // of being written into the cases.
  const std::string io = std::error_code(EPIPE, std::system_category()).message();
  // The errors are fragments looked up in the serialized error, so a case may give only a file
  // name. Both missing clips start at 0, which leaves the plan order to decide that missing-1 is
  // reported.
  const std::vector<Case> cases = {
      {"a clip at 44.1 kHz", {clip("fast.wav", "r", 0, 100)}, -1, false,
       R"({"code":"mix.stemRate","params":{"file":"fast.wav"}})"},
      {"clips open in start order, then plan order",
       {clip("ok.wav", "r", 200000, 100), clip("missing-1.wav", "r", 0, 100),
        clip("missing-2.wav", "r", 0, 100)},
       -1, false, "missing-1"},
      {"not a WAV file", {clip("bad.wav", "r", 0, 100)}, -1, false, R"("code":"wav.corrupt")"},
      {"the sink fails", {clip("ok.wav", "r", 0, 100)}, 0, false,
       R"({"code":"mix.writeFailed","params":{"detail":")" + io + "\"}}"},
      {"the bed fails", {}, -1, true, R"({"code":"mix.bedUnreadable","params":{"detail":")" + io + "\"}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MixManifest plan;
    plan.layout = Layout::Mono;
    plan.clips = c.clips;
    plan.bed = PlanBed{};
    class Failing : public ByteReader {
      tl::expected<std::size_t, std::error_code> read(std::span<std::uint8_t>) override {
        return tl::unexpected(std::error_code(EPIPE, std::system_category()));
      }
    } failing;
    CountingSink sink(1, c.sink_fails_at);
    const auto done = render(plan, c.failing_bed ? &failing : nullptr, 0, sink);
    // Must stop the test on failure, as the error may not be read from a result that holds a
    // value.
    ASSERT_FALSE(done);
    const std::string text = serialize_app_error(done.error()).dump();
    EXPECT_NE(text.find(c.error), std::string::npos) << text;
  }
  // A missing clip names its place in the project.
  MixManifest plan;
  plan.clips = {clip("nowhere.wav", "r", 0, 10)};
  // The sink has no part in this outcome: the clip can't be opened, and that alone ends the
  // render.
  CountingSink sink(2);
  const auto done = render(plan, nullptr, 0, sink);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, ErrorCode::FileUnreadable);
  EXPECT_EQ(done.error().params["file"], "processed/nowhere.wav");
  EXPECT_TRUE(done.error().params.contains("detail"));
}

}  // namespace
}  // namespace dubdesk::mix_render_test
