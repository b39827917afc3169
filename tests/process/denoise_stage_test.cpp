// Opening a processing context and the denoise render, with the real tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "process/process_context.hpp"
#include "process/voice_chain.hpp"
#include "process/process_fixture.hpp"

namespace dubdesk::test {
namespace {

using DenoiseStage = RealProcess;

// Finds the index of the sample with the greatest magnitude, the first one on a tie, so that the
// click test can measure delay in samples. Most tests open a context from a recipe, then render
// takes or switch room tones in its work folder. The context holds the current room tone and
// remembers earlier measurements, and its folder goes when it does. The filter texts are compared
// without rendering anything.
std::size_t loudest_sample(const std::vector<float>& samples) {
  return static_cast<std::size_t>(
      std::max_element(samples.begin(), samples.end(),
                       [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
      samples.begin());
}

TEST_F(DenoiseStage, OpensWithItsLogLinesAndRemovesItsWorkFolder) {
  // A room tone shorter than 3.5 s still gives a full excerpt.
  make_wav("project/room-tone.wav", "anoisesrc=d=2:c=white:r=48000:a=0.001:seed=4");
  const Recipe recipe = recipe_of("");
  std::filesystem::path work;
  {
    // The inner scope ends the context's life before the last check on the folder, which must be
    // gone by then. The path is copied out because the context no longer exists there.
    const auto context = open(recipe);
    ASSERT_TRUE(context);
    work = context->work_folder;
    EXPECT_TRUE(std::filesystem::is_directory(work));
    EXPECT_EQ(work.parent_path(), project / "processed");
    EXPECT_TRUE(work.filename().string().starts_with(".work-" + std::to_string(::getpid()) + "-"));
    ASSERT_TRUE(context->room_tone);
    EXPECT_EQ(context->room_tone->excerpt, work / "room-0.wav");
    // 144000 samples are 3 s at 48 kHz. Noise fills 1.5 s of them, which halves the mean power and
    // accounts for the 3.01 dB in the expected level.
    EXPECT_EQ(float_wav(context->room_tone->excerpt).samples.size(), 144000U);
    // Uniform noise of amplitude 0.001 (RMS -64.77 dB) for the 1.5 s left after 0.5 s.
    EXPECT_NEAR(context->room_tone->level, -60 - 4.77 - 3.01, 0.5);
    ASSERT_EQ(log.size(), 2U);
    char level[32];
    std::snprintf(level, sizeof level, "%.1f", context->room_tone->level);
    EXPECT_EQ(log[0], std::string("room tone: RMS ") + level + " dBFS");
    EXPECT_EQ(log[1], "modules: noise=room \u00b7 " +
                          voice_chain_filter(recipe, 1, {}, {}, context->forms));
  }
  EXPECT_FALSE(std::filesystem::exists(work));

  std::filesystem::remove(project / "room-tone.wav");
  log.clear();
  const auto plain = open(recipe);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->room_tone);
  ASSERT_EQ(log.size(), 2U);
  EXPECT_EQ(log[0], "no room tone: the denoiser works from a generic floor (record 10 s of silence)");
  log.clear();
  // With the denoiser off a missing room tone does not matter, so the note about it is not logged
  // and one line remains.
  EXPECT_TRUE(open(recipe_of(R"("noise":{"mode":"off"})")));
  ASSERT_EQ(log.size(), 1U);
  EXPECT_TRUE(log[0].starts_with("modules: noise=off \u00b7 highpass=f=80"));
}

TEST_F(DenoiseStage, NeuralModesNeedTheirModelAndEveryModeNeedsTheTool) {
  for (const char* mode : {"rnn", "both"}) {
    const auto refused = open_process_context(
        *studio, project, recipe_of(R"("noise":{"mode":")" + std::string(mode) + R"("})"),
        std::nullopt, log);
    ASSERT_FALSE(refused) << mode;
    EXPECT_EQ(error_text(refused.error()), "process.noRnnoise");
  }
  // A refused open leaves no work folder behind. The processed folder itself must exist, or
  // directory_iterator would throw.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(project / "processed"), {}), 0);
  write_model("bd.rnnn");
  EXPECT_TRUE(open(recipe_of(R"("noise":{"mode":"rnn"},"model":"bd")")));
  // A model file on disk is not enough: this recipe does not name bd, so it is still refused.
  EXPECT_FALSE(open_process_context(*studio, project, recipe_of(R"("noise":{"mode":"rnn"})"),
                                    std::nullopt, log));

  const AppError missing =
      error_new(ErrorCode::FfmpegMissing).with_string("path", (scratch / "ffmpeg").string());
  const auto without = dubdesk::testing::folder_studio(scratch.path(), Result<std::filesystem::path>(Unexpected(missing)));
  const auto none = open_process_context(*without, project, recipe_of(""), std::nullopt, log);
  ASSERT_FALSE(none);
  // The tool's lookup error comes back unchanged, path included, even for a recipe that needs no
  // model.
  EXPECT_EQ(none.error(), missing);
}

TEST_F(DenoiseStage, RoomTonesAreMeasuredOncePerContext) {
  const auto context = open(recipe_of(""));  // no project room tone: excerpt number 0 unused
  ASSERT_TRUE(context);
  make_wav("project/room-tone-a.wav", "anoisesrc=d=4:c=pink:r=48000:a=0.01:seed=5");
  make_wav("project/room-tone-b.wav", "anoisesrc=d=4:c=pink:r=48000:a=0.002:seed=6");
  ASSERT_TRUE(select_room_tone(*context, project / "room-tone-a.wav"));
  ASSERT_TRUE(context->room_tone);
  EXPECT_EQ(context->room_tone->excerpt.filename(), "room-1.wav");
  const double a_level = context->room_tone->level;
  ASSERT_TRUE(select_room_tone(*context, project / "room-tone-b.wav"));
  EXPECT_EQ(context->room_tone->excerpt.filename(), "room-2.wav");
  // Amplitude 0.002 against 0.01 is 20 * log10(5), about 14 dB lower; asking for 10 leaves room
  // for the different noise seeds.
  EXPECT_LT(context->room_tone->level, a_level - 10);
  // With the excerpt deleted, a second measurement would have to write it again. Its staying
  // absent and the identical level show that the remembered entry was used.
  std::filesystem::remove(context->work_folder / "room-1.wav");
  ASSERT_TRUE(select_room_tone(*context, project / "room-tone-a.wav"));  // from the cache
  EXPECT_EQ(context->room_tone->level, a_level);
  EXPECT_FALSE(std::filesystem::exists(context->work_folder / "room-1.wav"));
  // A file that does not exist is no error: the call succeeds and clears the current room tone.
  ASSERT_TRUE(select_room_tone(*context, project / "room-tone.wav"));
  EXPECT_FALSE(context->room_tone);
}

TEST_F(DenoiseStage, DenoiseTexts) {
  Recipe both = recipe_of(R"("noise":{"mode":"both","amount":40},"model":"sh")");
  // The padding is the sum of both reducers' delays, 480 + 1200 = 1680, and the trim adds the
  // print's 144000 samples to make 145680. Amount 40 gives a mix of 0.4, and the afftdn reduction
  // of 6.6 is half of the 13.2 that room mode uses for the same amount.
  EXPECT_EQ(denoise_filter(both, "-52.5",
                           "asendcmd=c='0.0 afftdn sn start',asendcmd=c='2.9 afftdn sn stop',",
                           144000),
            "apad=pad_len=1680,arnndn=m=sh.rnnn:mix=0.4,asendcmd=c='0.0 afftdn sn start',"
            "asendcmd=c='2.9 afftdn sn stop',afftdn=nr=6.6:nf=-52.5:gs=8,atrim=start_sample="
            "145680,asetpts=PTS-STARTPTS,");
  EXPECT_EQ(denoise_filter(recipe_of(R"("noise":{"mode":"rnn","amount":55},"model":"bd")"), "-50", "", 0),
            "apad=pad_len=480,arnndn=m=bd.rnnn:mix=0.55,atrim=start_sample=480,asetpts=PTS-STARTPTS,");
  EXPECT_EQ(denoise_filter(recipe_of(R"("noise":{"mode":"room","amount":40})"), "-50", "", 0),
            "apad=pad_len=1200,afftdn=nr=13.2:nf=-50:gs=8,atrim=start_sample=1200,asetpts=PTS-STARTPTS,");
  // Off adds neither padding nor trimming and passes on the text it was given.
  EXPECT_EQ(denoise_filter(recipe_of(R"("noise":{"mode":"off"})"), "-50", "x,", 0), "x,");
}

// The reducers' delays are padded and trimmed away: a click comes out at the sample it went
// in, in every mode, with and without a noise print. The neural reducer of FFmpeg 5.1 ends
// on a whole frame of 480 samples, so its output may be up to a frame longer.
TEST_F(DenoiseStage, AClickComesOutAtItsOwnSampleInEveryMode) {
  write_model("sh.rnnn");
  make_wav("project/room-tone.wav", "anoisesrc=d=4:c=white:r=48000:a=0.0005:seed=8");
  std::vector<float> samples(72000, 0.0F);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(0.01 * std::sin(2 * M_PI * 200 * i / 48000));
  }
  // 30011 is a multiple of neither 480 nor 1200, so an output shifted to a frame boundary would
  // miss it. The tone underneath stays at 0.01, far below the click's 0.9.
  samples[30011] = 0.9F;
  const auto take = write_take(project / "takes" / "L1-t1.wav", samples);
  for (const char* mode : {"room", "rnn", "both", "off"}) {
    const auto context = open(recipe_of(R"("noise":{"mode":")" + std::string(mode) + R"("})"));
    ASSERT_TRUE(context) << mode;
    const auto out = context->work_folder / "a.wav";
    const auto gain = render_denoised(*context, take, out, "anull");
    ASSERT_TRUE(gain) << mode << " " << error_text(gain.error());
    const auto rendered = float_wav(out).samples;
    EXPECT_GE(rendered.size(), samples.size()) << mode;
    EXPECT_LT(rendered.size(), samples.size() + 480) << mode;
    EXPECT_EQ(loudest_sample(rendered), 30011U) << mode;
  }
}

TEST_F(DenoiseStage, GainTowardsTheLoudnessOfSpeech) {
  const auto context = open(recipe_of(R"("noise":{"mode":"off"})"));
  ASSERT_TRUE(context);
  // Silence has no loudness; the others are far enough off -23 LUFS to meet the bounds.
  const auto silent = write_take(project / "takes" / "silent.wav", std::vector<float>(96000, 0.0F));
  const auto quiet = write_take(project / "takes" / "quiet.wav", burst(96000, 0, 96000, 0.0005, 1000));
  // The 24 dB boost takes the sine above full scale, which a float file can hold and an integer
  // one would clip.
  const auto loud = make_wav("project/takes/loud.wav",
                             "sine=frequency=1000:sample_rate=48000:duration=2,volume=24dB", "pcm_f32le");
  // The gain is limited to 24 dB either way, so the bounded results are whole numbers and can be
  // compared exactly.
  const std::vector<std::pair<std::filesystem::path, double>> cases = {
      {silent, 0}, {quiet, 24}, {loud, -24}};
  for (const auto& [take, expected] : cases) {
    const auto gain = render_denoised(*context, take, context->work_folder / "o.wav", "anull");
    ASSERT_TRUE(gain) << take;
    EXPECT_EQ(*gain, expected) << take;
  }
}

}  // namespace
}  // namespace dubdesk::test
