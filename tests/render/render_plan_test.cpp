// Render plans as the tool's arguments, and plans the real tool runs into a file and into
// the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio_file/parse.hpp"
#include "core/error.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "render/render_plan.hpp"

namespace dubdesk {
namespace {

// Checks render plans at two levels: the exact argument list a plan turns into, and the audio that
// real ffmpeg runs make of it. A plan holds sources, which may carry input options and filters of
// their own, then stages that run in order on the joined sound. The chain built here is what the
// tests attach to a source that needs preparing. The fixture further down writes sine files into a
// scratch folder and passes the render functions a runner that starts the tool.
FilterChain mono() {
  return FilterChain(Filter("aresample").arg("48000")).then(Filter("aformat").set("channel_layouts", "mono"));
}

// The lists are compared whole, so order counts: ffmpeg applies options to the next file named, so
// -ss has to stand before its -i.
TEST(RenderPlanArgs, PlansBecomeTheToolsArguments) {
  struct Case {
    const char* what;
    RenderPlan plan;
    Args want;
  };
  const FileSink f32{"/w/out.wav"};
  // Gains are written with at most two decimals: -3.456 becomes -3.46dB and 2 becomes 2dB. The
  // limiter works at 192000 Hz between two resamplers. One source fits in -af; two need
  // -filter_complex, where only the source with filters gets a pad, [s1], and the other is read
  // straight from [0:a].
  const std::vector<Case> cases = {
      {"one source, no stages", {{{"/t/a.wav"}}, {}, {}}, {"-y", "-i", "/t/a.wav", "-c:a", "pcm_f32le", "/w/out.wav"}},
      {"options before the source, its own filters, then the stages",
       {{{"/t/a b.wav", {"-ss", "0.5"}, mono()}},
        {GainStage{-3.456}, FilterStage{Filter("anull")}, LimiterStage{"0.841"}},
        {}},
       {"-y", "-ss", "0.5", "-i", "/t/a b.wav", "-af",
        "aresample=48000,aformat=channel_layouts=mono,volume=-3.46dB,anull,aresample=192000,"
        "alimiter=limit=0.841:attack=2:release=40:level=disabled:latency=1,aresample=48000",
        "-c:a", "pcm_f32le", "/w/out.wav"}},
      {"two sources joined end to end, the prepared one through a pad of its own",
       {{{"/t/tone.wav"}, {"/t/take.wav", {}, mono()}}, {GainStage{2}}, {}},
       {"-y", "-i", "/t/tone.wav", "-i", "/t/take.wav", "-filter_complex",
        "[1:a]aresample=48000,aformat=channel_layouts=mono[s1];[0:a][s1]concat=n=2:v=0:a=1,volume=2dB",
        "-c:a", "pcm_f32le", "/w/out.wav"}},
  };
  for (const auto& c : cases) EXPECT_EQ(render_file_args(c.plan, f32), c.want) << c.what;

  const RenderPlan one{{{"/t/a.wav"}}, {GainStage{0}}, {}};
  // A sink that names a rate and a channel count adds -ar and -ac; the sink above, built from a
  // path alone, adds neither.
  EXPECT_EQ(render_file_args(one, {"/w/o.wav", SampleFormat::Pcm24, 48000, 1}),
            (Args{"-y", "-i", "/t/a.wav", "-af", "volume=0dB", "-ar", "48000", "-ac", "1", "-c:a",
                  "pcm_s24le", "/w/o.wav"}));
  EXPECT_EQ(render_samples_args(one, 16000, 2),
            (Args{"-y", "-i", "/t/a.wav", "-af", "volume=0dB", "-ac", "2", "-ar", "16000", "-f",
                  "f32le", "pipe:1"}));
}

class RenderPlanRun : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a tool.
  void SetUp() override { ASSERT_FALSE(tool.empty()); }

  // A float WAV of `seconds` of a 1 kHz sine at `amplitude`, 48 kHz mono.
  std::filesystem::path sine(const std::string& name, double amplitude, double seconds) const {
    const auto out = scratch / name;
    const Args args = {"-y", "-f", "lavfi", "-i",
                       Filter("aevalsrc")
                           .expr("exprs", std::to_string(amplitude) + "*sin(2*PI*1000*t)")
                           .set("s", "48000")
                           .set("d", std::to_string(seconds))
                           .text(),
                       "-c:a", "pcm_f32le", out.string()};
    const auto made = FfmpegRun(tool, args).run();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // a path.
    EXPECT_TRUE(made) << error_text(made.error());
    return out;
  }

  // The lambda keeps a pointer to the fixture, so it must not outlive the test. Each call builds a
  // new run.
  RenderRunner runner() const {
    return [this](Args args) { return FfmpegRun(tool, std::move(args)); };
  }

  static float peak(const std::vector<float>& samples) {
    float most = 0;
    for (const float s : samples) most = std::max(most, std::fabs(s));
    return most;
  }

  const std::filesystem::path tool = test::real_ffmpeg();
  const test::ScratchFolder scratch;
};

// Two sources joined, a gain and the limiter, into a 24-bit file and then back into the
// process: the lengths add up, the gain and the ceiling hold.
TEST_F(RenderPlanRun, SourcesStagesAndSinks) {
  const auto a = sine("a.wav", 0.25, 0.5);
  const auto b = sine("b.wav", 0.4, 0.25);

  // 6.0206 dB is a factor of 2. Only the second source has filters, so the real tool meets the
  // same mixed graph as the argument test.
  RenderPlan joined{{{a}, {b, {}, mono()}}, {GainStage{6.0206}}, {}};
  const auto out = scratch / "joined.wav";
  ASSERT_TRUE(render_to_file(joined, {out, SampleFormat::Pcm24, 48000, 1}, runner()));
  std::ifstream in(out, std::ios::binary);
  const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in), {}};
  const auto info = parse_wav(image);
  ASSERT_TRUE(info) << error_text(info.error());
  EXPECT_EQ(info->block_align, 3);
  EXPECT_EQ(info->rate, 48000u);
  // 0.5 s and 0.25 s at 48000 Hz are 24000 + 12000 = 36000 samples, at 3 bytes each.
  EXPECT_EQ((info->data_end - info->data_start) / 3, 36000u);

  const auto back = render_to_samples({{{out}}, {}, {}}, 48000, 1, runner());
  ASSERT_TRUE(back) << error_text(back.error());
  ASSERT_EQ(back->size(), 36000u);
  // Each source doubled, in order.
  EXPECT_NEAR(peak({back->begin(), back->begin() + 24000}), 0.5, 0.002);
  // The second source starts at sample 24000; its peak of 0.4 doubles to 0.8.
  EXPECT_NEAR(peak({back->begin() + 24000, back->end()}), 0.8, 0.002);

  // 0.8 held under a ceiling of 0.5, within what the way back to 48 kHz adds.
  const auto limited =
      render_to_samples({{{b}}, {GainStage{6.0206}, LimiterStage{"0.5"}}, {}}, 48000, 1, runner());
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->size(), 12000u);
  EXPECT_LE(peak(*limited), 0.505f);
  // The lower bound shows that the limiter holds the sound near the ceiling instead of merely
  // making it quiet.
  EXPECT_GT(peak(*limited), 0.45f);
}

TEST_F(RenderPlanRun, TheToolsFailureIsTheRendersFailure) {
  const auto missing = scratch / "missing.wav";
  const auto to_file = render_to_file({{{missing}}, {}, {}}, {scratch / "o.wav"}, runner());
  ASSERT_FALSE(to_file);
  EXPECT_EQ(to_file.error().code, ErrorCode::FfmpegFailed);
  const auto to_samples = render_to_samples({{{missing}}, {}, {}}, 48000, 1, runner());
  ASSERT_FALSE(to_samples);
  EXPECT_EQ(to_samples.error().code, ErrorCode::FfmpegFailed);
  EXPECT_FALSE(std::filesystem::exists(scratch / "o.wav"));
}

}  // namespace
}  // namespace dubdesk
