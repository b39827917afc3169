// The level stage, the effects and the room, and whole cue renders, with the real tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ffmpeg/loudness.hpp"
#include "process/cue_render.hpp"
#include "process/effects_space.hpp"
#include "process/level_render.hpp"
#include "process/process_fixture.hpp"

namespace dubdesk::test {
namespace {

using CueRenders = RealProcess;

constexpr const char* kQuiet =
    R"("noise":{"mode":"off"},"gate":0,"mud":0,"presence":0,"air":0,"deess":0,"comp":0,"warmth":0)";

double peak_of(const std::vector<float>& samples) {
  double peak = 0;
  for (const float s : samples) peak = std::max(peak, static_cast<double>(std::fabs(s)));
  return peak;
}

TEST_F(CueRenders, LevelMeetsTheTargetUnderTheCeiling) {
  const auto context = open(recipe_of(kQuiet));
  ASSERT_TRUE(context);
  // A pulsing tone far under the target, and a tone far over it.
  const std::vector<std::filesystem::path> inputs = {
      make_wav("quiet.wav", "sine=frequency=220:sample_rate=48000:duration=4,volume=-14dB,"
                            "volume='if(lt(mod(t,1),0.6),1,0.3)':eval=frame"),
      make_wav("hot.wav", "sine=frequency=300:sample_rate=48000:duration=4,volume=17dB"),
  };
  for (const auto& input : inputs) {
    const auto out = scratch / ("level-" + input.filename().string());
    const auto lufs = render_level(*context, input, out);
    ASSERT_TRUE(lufs) << input;
    ASSERT_TRUE(*lufs) << input;
    EXPECT_NEAR(**lufs, -18, 0.05) << input;
    const auto samples = pcm_samples(out);
    EXPECT_LE(peak_of(samples), 0.841 + 1.0 / 8388608) << input;
    EXPECT_NEAR(meter.integrated(samples), **lufs, 0.1) << input;
  }
  // Silence: written through the limiter alone, with no loudness.
  const auto silent = write_take(scratch / "silent.wav", std::vector<float>(48000, 0.0F));
  const auto none = render_level(*context, silent, scratch / "level-silent.wav");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_EQ(pcm_samples(scratch / "level-silent.wav").size(), 48000U);
  // A very quiet input is raised by 30 dB only.
  const auto faint = write_take(scratch / "faint.wav", burst(96000, 0, 96000, 0.001, 1000));
  const auto raised = render_level(*context, faint, scratch / "level-faint.wav");
  ASSERT_TRUE(raised && *raised);
  EXPECT_LT(**raised, -25);
}

TEST_F(CueRenders, NeutralEffectsAndSpaceRunNothing) {
  ProcessContext context;  // a tool that does not exist: any run would fail
  context.tool = scratch / "no-such-tool";
  context.recipe = recipe_of("");
  const auto in = scratch / "in.wav";
  const auto effects = render_effects(context, in, scratch / "fx.wav");
  ASSERT_TRUE(effects);
  EXPECT_EQ(*effects, in);
  const auto space = render_space(context, in, scratch / "space.wav");
  ASSERT_TRUE(space);
  EXPECT_EQ(space->first, in);
  EXPECT_EQ(space->second, 0);
  EXPECT_FALSE(std::filesystem::exists(scratch / "fx.wav"));
  context.recipe = recipe_of(R"("bits":8)");
  const auto failed = render_effects(context, in, scratch / "fx.wav");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::FfmpegSpawn);
}

// The room adds its wet branch at the level "space" asks for: a click's reverberation
// carries 20 log10(space / 100) dB of the click's energy, whichever form the tool takes.
TEST_F(CueRenders, TheRoomsWetLevel) {
  std::vector<float> click(24000, 0.0F);
  click[4000] = 0.9F;
  const auto in = write_take(scratch / "click.wav", click);
  for (const char* decay : {"0.15", "1.2", "2", "4"}) {
    const auto context = open(recipe_of(std::string(R"("space":20,"decay":)") + decay));
    ASSERT_TRUE(context);
    const auto out = render_space(*context, in, context->work_folder / "c.wav");
    ASSERT_TRUE(out) << decay << " " << error_text(out.error());
    const auto wet = float_wav(out->first).samples;
    EXPECT_NEAR(static_cast<double>(wet.size()), 24000 + out->second * 48000, 2) << decay;
    double energy = 0;
    for (std::size_t i = 0; i < wet.size(); ++i) {
      const double dry = i == 4000 ? 0.9 : 0;
      energy += (wet[i] - dry) * (wet[i] - dry);
    }
    EXPECT_NEAR(10 * std::log10(energy / 0.81), 20 * std::log10(0.2), 0.75) << decay;
  }
}

// The de-esser cuts a sibilant band by what ratio 4 and its range ask, on either form.
TEST_F(CueRenders, TheDeEssersCutOnASibilantBand) {
  const auto context = open(recipe_of(""));
  ASSERT_TRUE(context);
  // Band noise at 6.5 kHz; the default recipe's de-esser threshold is -40 dBFS, its range
  // 6.6 dB. Ratio 4 takes 3 of every 4 dB over the threshold, up to the range.
  const std::string chain = voice_chain_filter(recipe_of(R"("gate":0,"mud":0,"presence":0,"air":0,"comp":0,"warmth":0,"hpf":40)"), 1, {}, {}, context->forms);
  const std::string deesser = chain.substr(chain.find("adynamicequalizer"));
  const auto band = make_wav("sibilant.wav",
                             "anoisesrc=c=white:r=48000:a=1:d=1.5:seed=3,bandpass=f=6500:width_type=q:w=1.2,"
                             "bandpass=f=6500:width_type=q:w=1.2", "pcm_f32le");
  const auto rms = [&](const std::string& filter) {
    const auto text = FfmpegRun(tool, {"-i", band.string(), "-af",
                                       filter + "atrim=start=0.5,astats=measure_overall=RMS_level:measure_perchannel=0",
                                       "-f", "null", "-"}).run();
    EXPECT_TRUE(text);
    const auto at = text->find("RMS level dB:");
    return std::stod(text->substr(at + 13));
  };
  struct Case {
    double over;  // the band's RMS over the threshold, dB
    double low;
    double high;
  };
  for (const Case& c : {Case{-3, 0, 1.5}, Case{5, 2.5, 5.5}, Case{10, 5.1, 8.1}}) {
    const double level = -40 + c.over;
    const std::string volume = "volume=" + std::to_string(level - rms("")) + "dB,";
    const double cut = rms(volume) - rms(volume + deesser + ",");
    EXPECT_GE(cut, c.low) << c.over;
    EXPECT_LE(cut, c.high) << c.over;
  }
}

// A tone burst whose edges fall on 10 ms blocks, in 3 s of silence.
std::vector<float> block_burst(std::size_t from_block, std::size_t to_block) {
  std::vector<float> samples(144000, 0.0F);
  for (std::size_t i = from_block * 480; i < to_block * 480; ++i) {
    samples[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * i / 48000));
  }
  return samples;
}

TEST_F(CueRenders, CutsTheCueToTheVoice) {
  const auto take = write_take(project / "takes" / "L1-t1.wav", block_burst(100, 200));
  const auto context = open(recipe_of(kQuiet));
  ASSERT_TRUE(context);
  const auto cue = render_cue(*context, take, project / "L1.wav", 1, {}, {});
  ASSERT_TRUE(cue) << error_text(cue.error());
  // The high-pass may ring on into the block after the burst.
  EXPECT_NEAR(cue->onset, 1.0, 1e-9);
  EXPECT_NEAR(cue->end, 2.005, 0.0051);
  EXPECT_NEAR(cue->head, 0.92, 1e-9);
  EXPECT_NEAR(cue->length, cue->end + 0.25 - 0.92, 1e-9);
  const auto samples = pcm_samples(project / "L1.wav");
  EXPECT_NEAR(static_cast<double>(samples.size()), cue->length * 48000, 1);
  ASSERT_TRUE(cue->lufs);
  EXPECT_NEAR(*cue->lufs, -18, 0.05);
  EXPECT_NEAR(meter.integrated(samples), *cue->lufs, 0.1);
  EXPECT_LE(peak_of(samples), 0.841 + 1.0 / 8388608);
}

// The default recipe, its de-esser included, runs on the installed tool, and so do the
// effects and the room.
TEST_F(CueRenders, TheDefaultRecipeAndACharacterRender) {
  make_wav("project/room-tone.wav", "anoisesrc=d=4:c=white:r=48000:a=0.0005:seed=8");
  std::vector<float> voice = block_burst(60, 200);
  for (std::size_t i = 0; i < voice.size(); ++i) voice[i] += static_cast<float>(0.0005 * std::sin(i * 1.7));
  const auto take = write_take(project / "takes" / "L2-t1.wav", voice);
  for (const std::string params : {std::string(""), std::string(R"("bits":10,"vib":20,"space":15)")}) {
    const auto context = open(recipe_of(params));
    ASSERT_TRUE(context);
    const auto cue = render_cue(*context, take, project / "L2.wav", 1.1, {}, {});
    ASSERT_TRUE(cue) << params << " " << error_text(cue.error());
    EXPECT_NEAR(cue->onset, 0.6 / 1.1, 0.03) << params;
    EXPECT_NEAR(cue->end, 2.0 / 1.1, 0.05) << params;
    ASSERT_TRUE(cue->lufs) << params;
    EXPECT_NEAR(*cue->lufs, -18, 0.05) << params;
    EXPECT_NEAR(meter.integrated(pcm_samples(project / "L2.wav")), *cue->lufs, 0.1) << params;
  }
}

TEST_F(CueRenders, ASilentTakeStopsTheRender) {
  const auto take = write_take(project / "takes" / "L3-t2.wav", block_burst(100, 110));
  const auto context = open(recipe_of(kQuiet));
  ASSERT_TRUE(context);
  const auto cue = render_cue(*context, take, project / "L3.wav", 1, {}, {});
  ASSERT_FALSE(cue);
  EXPECT_EQ(error_text(cue.error()), R"(process.silentTake {"take":"L3-t2.wav","threshold":-65.0})");
}

}  // namespace
}  // namespace dubdesk::test
