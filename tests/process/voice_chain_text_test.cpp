// The filter texts of the voice chain, the effects and the room, character for character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process/effects_space.hpp"
#include "process/voice_chain.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

// Puts "v":3 in front of the members, so whatever a case leaves out takes the default of the
// current form and not the legacy one.
Recipe recipe_of(const std::string& params) {
  return migrate_recipe(parse(R"({"v":3)" + (params.empty() ? "" : "," + params) + "}"));
}

// Turns off the seven stages that a default recipe runs. What remains is the pair of highpass
// filters at the default 80 Hz, so a case built on this shows just the member it adds.
constexpr const char* kQuiet = R"("gate":0,"mud":0,"presence":0,"air":0,"deess":0,"comp":0,"warmth":0)";

TEST(VoiceChainText, ChainsOfTheVoice) {
  struct Case {
    std::string params;
    // A tempo of 1 adds no rubberband member by itself, while 1.1 does.
    double tempo;
    // Gains in dB for half-octave bands starting at 125 Hz, so index 13 is 125 * 2^6.5, written as
    // 11314. They are scaled by tone / 100: with tone 50 a gain of -3 becomes -1.5, and 0.004
    // becomes so small that its band is left out. With tone 0 the whole list has no effect.
    std::vector<double> gains;
    std::string chain;
  };
  // The two width values are the Q factors of a fourth-order Butterworth filter built from two
  // second-order sections.
  const std::string hp = "highpass=f=80:w=0.5412,highpass=f=80:w=1.3066";
  // Formant is shifted by resampling, and rubberband then corrects length and pitch. For pitch -4
  // and formant 4, asetrate is 48000 * 2^(4/12) = 60476.21, which raises everything by 4 semitones
  // and shortens it. Rubberband therefore gets the tempo 2^(-4/12) = 0.793701 to restore the
  // length, and the pitch 2^(-8/12) = 0.629961 to go from +4 down to -4. Declicking is the one
  // member that comes before the highpass pair.
  const std::vector<Case> cases = {
      {"", 1, {},
       "highpass=f=80:w=0.5412,highpass=f=80:w=1.3066,agate=threshold=0.003162:range=0.537032:"
       "ratio=2:attack=10:release=200:knee=4:detection=rms,equalizer=f=300:t=q:w=1.2:g=-2,"
       "equalizer=f=3500:t=q:w=0.9:g=1.5,adynamicequalizer=dfrequency=6500:dqfactor=1.2:"
       "tfrequency=6500:tqfactor=1:threshold=0.01:ratio=4:attack=1:release=50:range=6.6:"
       "mode=cutabove,volume=1.2dB,dcshift=shift=0.01,asoftclip=type=tanh:oversample=4,"
       "highpass=f=20,volume=-1.2dB,acompressor=threshold=-22.2dB:ratio=2.38:attack=6:"
       "release=120:knee=4:detection=rms:makeup=1.175,highshelf=f=12000:t=q:w=0.7:g=1"},
      {kQuiet, 1, {}, hp},
      {kQuiet, 1.1, {}, hp + ",rubberband=tempo=1.1:pitch=1:formant=preserved:pitchq=quality"},
      {std::string(kQuiet) + R"(,"pitch":-4,"formant":4)", 1, {},
       hp + ",asetrate=60476.21,aresample=48000:resampler=soxr:precision=28,"
            "rubberband=tempo=0.793701:pitch=0.629961:formant=preserved:pitchq=quality"},
      {std::string(kQuiet) + R"(,"pitch":4,"formant":-4)", 1, {},
       hp + ",asetrate=38097.625,aresample=48000:resampler=soxr:precision=28,"
            "rubberband=tempo=1.259921:pitch=1.587401:formant=preserved:pitchq=quality"},
      // A formant so small that r is 0 still adds the pitch member.
      {std::string(kQuiet) + R"(,"formant":0.003)", 1, {},
       hp + ",rubberband=tempo=1:pitch=1:formant=preserved:pitchq=quality"},
      {kQuiet, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -12}, hp},
      {std::string(kQuiet) + R"(,"tone":100)", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -12},
       hp + ",equalizer=f=11314:t=o:w=0.5:g=-12"},
      {std::string(kQuiet) + R"(,"tone":50)", 1, {1, 0.004, -3, 2, 5, 7},
       hp + ",equalizer=f=125:t=o:w=0.5:g=0.5,equalizer=f=250:t=o:w=0.5:g=-1.5,"
            "equalizer=f=354:t=o:w=0.5:g=1,equalizer=f=500:t=o:w=0.5:g=2.5,"
            "equalizer=f=707:t=o:w=0.5:g=3.5"},
      {std::string(kQuiet) + R"(,"depth":-4)", 1, {}, hp + ",lowshelf=f=120:t=q:w=0.7:g=-4"},
      {std::string(kQuiet) + R"(,"click":100)", 1, {},
       "adeclick=window=55:overlap=75:arorder=2:threshold=1.5:burst=2:method=add," + hp},
      {std::string(kQuiet) + R"(,"plosive":100)", 1, {},
       hp + ",adynamicequalizer=dfrequency=100:dqfactor=0.8:tfrequency=160:tqfactor=0.7:"
            "threshold=0.015849:ratio=4:attack=1:release=60:range=12:mode=cutabove:"
            "tftype=lowshelf"},
      {std::string(kQuiet) + R"(,"box":3,"parallel":50,"hpf":99.996)", 1, {},
       "highpass=f=100:w=0.5412,highpass=f=100:w=1.3066,equalizer=f=800:t=q:w=1.5:g=-3,"
       "acompressor=threshold=-36dB:ratio=8:attack=2:release=80:knee=2:detection=peak:"
       "makeup=3.162:mix=0.25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(voice_chain_filter(recipe_of(c.params), c.tempo, {}, c.gains), c.chain) << c.params;
  }
}

TEST(VoiceChainText, BreathMember) {
  const std::vector<SampleRange> one = {{48000, 52800}};
  // 20 dB of reduction leaves a gain of 0.1, hence the factor 0.9. The cut fades in and out over
  // 480 samples, 10 ms at 48 kHz: at n = 48240 the clip gives 240 / 480 = 0.5, so the gain is 1 -
  // 0.9 * 0.5 = 0.55.
  EXPECT_EQ(breath_filter(recipe_of(R"("breath":20)"), one),
            "aeval=exprs='val(0)*(1-0.9*clip(min(n-48000,52800-n)/480,0,1))':c=same");
  const std::vector<SampleRange> three = {{100, 200}, {300, 400}, {500, 600}};
  // Each if compares n with the start of a later range, so one clip term is evaluated per sample.
  // In a gap such as n = 250 the first term is min(150, -50) / 480, which clips to 0 and leaves
  // the sound unchanged.
  EXPECT_EQ(breath_gain_expr(three),
            "if(lt(n,300),clip(min(n-100,200-n)/480,0,1),if(lt(n,500),clip(min(n-300,400-n)/"
            "480,0,1),clip(min(n-500,600-n)/480,0,1)))");
  // No member is made without ranges, or with ranges but an amount of 0.
  EXPECT_FALSE(breath_filter(recipe_of(R"("breath":6)"), {}));
  EXPECT_FALSE(breath_filter(recipe_of(R"("breath":0)"), one));
  // Click and plosive are 0 by default, so neither gives a filter.
  EXPECT_FALSE(click_filter(recipe_of("")));
  EXPECT_FALSE(plosive_filter(recipe_of("")));
  // Inside the chain the breath member follows the gate.
  const std::string chain =
      voice_chain_filter(recipe_of(std::string(kQuiet) + R"(,"gate":10,"breath":20)"), 1, one, {});
  // The later "gate":10 has to win over the "gate":0 inside kQuiet, or there would be no agate
  // member to find.
  EXPECT_LT(chain.find("agate="), chain.find("aeval="));
}

TEST(VoiceChainText, BreathRangesAreCappedWithinOneArgument) {
  std::vector<SampleRange> many;
  // The sample numbers start at 14400000000, which is 300000 seconds at 48 kHz. Their eleven
  // digits make every term of the expression long, which is what the size check below needs.
  for (std::uint64_t i = 0; i < 1500; ++i) many.emplace_back(i * 100000 + 14400000000, i * 100000 + 14400050000);
  const auto all = breath_filter(recipe_of(R"("breath":20)"), many);
  // The list has to hold more than kMaxBreathRanges entries, or both calls would get the same
  // input. Ranges beyond the cap are dropped from the end.
  const auto capped =
      breath_filter(recipe_of(R"("breath":20)"), std::span(many).first(kMaxBreathRanges));
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, *capped);
  // One argument of a command line holds at most 128 KiB on Linux.
  EXPECT_LT(voice_chain_filter(recipe_of(R"("breath":20,"click":100,"plosive":100,"tone":100,"box":1,"parallel":1,"depth":1,"pitch":1)"),
                               1.3, many, std::vector<double>(14, 3))
                .size(),
            131072U);
}

TEST(VoiceChainText, FfmpegFiveOneForms) {
  FilterForms old;
  // Without cutabove the filters use mode=cut with other numbers: the ratio goes from 4 to 1.6 and
  // the threshold doubles, from 0.01 to 0.02 for the de-esser and from 0.015849 to 0.031698 for
  // the plosive filter. The range stays the same.
  old.dynamic_eq_cut_above = false;
  // Without irnorm the afir member is written with gtype=none in its place.
  old.fir_ir_norm = false;
  const std::string chain = voice_chain_filter(recipe_of(R"("plosive":100)"), 1, {}, {}, old);
  // Plosive and de-esser both use adynamicequalizer. The frequency 6500 picks out the de-esser,
  // which is on by default.
  EXPECT_NE(chain.find("adynamicequalizer=dfrequency=6500:dqfactor=1.2:tfrequency=6500:"
                       "tqfactor=1:threshold=0.02:ratio=1.6:attack=1:release=50:range=6.6:"
                       "mode=cut,"),
            std::string::npos)
      << chain;
  EXPECT_EQ(plosive_filter(recipe_of(R"("plosive":100)"), old),
            "adynamicequalizer=dfrequency=100:dqfactor=0.8:tfrequency=160:tqfactor=0.7:"
            "threshold=0.031698:ratio=1.6:attack=1:release=60:range=12:mode=cut:"
            "tftype=lowshelf");
  const auto space = space_graph(recipe_of(R"("space":20)"), old);
  ASSERT_TRUE(space);
  EXPECT_NE(space->graph.find("[x][ir]afir=gtype=none:irgain=1:"), std::string::npos);
}

TEST(EffectsText, MembersOfTheEffectsChain) {
  struct Case {
    std::string params;
    std::string chain;
  };
  // Ring at 70 Hz uses 2 * pi * 70 = 439.823 as the angular rate, and the amount 50 mixes half of
  // it in. Drive raises the level by 12 dB before the clipper and takes the same 12 dB off after
  // it. The vibrato is padded with 6 ms in front, and atrim cuts the same 6 ms off again. A bandHi
  // of 19999.99 gives a lowpass because it lies below the default 20000, where the filter is left
  // out.
  const std::vector<Case> cases = {
      {"", ""},
      {R"("ring":50,"ringHz":70)", "aeval=exprs='val(0)*(0.5+0.5*sin(439.823*t))':c=same"},
      {R"("shift":-120.5)", "afreqshift=shift=-120.5:order=12"},
      {R"("drive":12)", "volume=12dB,asoftclip=type=tanh:oversample=4,volume=-12dB"},
      {R"("bits":8)", "acrusher=bits=8:mix=1:aa=1"},
      {R"("bandLo":300,"bandHi":3400)",
       "highpass=f=300:w=0.5412,highpass=f=300:w=1.3066,lowpass=f=3400:w=0.5412,"
       "lowpass=f=3400:w=1.3066"},
      {R"("bandHi":19999.99)", "lowpass=f=19999.99:w=0.5412,lowpass=f=19999.99:w=1.3066"},
      {R"("nasal":-2.5)", "equalizer=f=1800:t=q:w=1.2:g=-2.5"},
      {R"("vib":30,"vibHz":5)",
       "adelay=delays=6ms:all=1,vibrato=f=5:d=0.3,atrim=start=0.006,asetpts=PTS-STARTPTS"},
      {R"("chorus":40)",
       "chorus=in_gain=1:out_gain=1:delays=24|31:decays=0.12|0.1:speeds=0.35|0.41:depths=1.2|1.6"},
      {R"("shift":10,"bits":12)", "afreqshift=shift=10:order=12,acrusher=bits=12:mix=1:aa=1"},
  };
  // With no effect set, the result is an empty string and not an empty optional as for a single
  // member.
  for (const auto& c : cases) EXPECT_EQ(effects_filter(recipe_of(c.params)), c.chain) << c.params;
}

TEST(EffectsText, GraphOfTheRoom) {
  EXPECT_FALSE(space_graph(recipe_of("")));
  struct Case {
    std::string params;
    // The first four are sample numbers at 48 kHz: three single reflections with the gains 0.45,
    // 0.3 and 0.2, then the start of the decaying noise. The constant 6.907755 is ln 1000, so the
    // noise falls by 60 dB over k samples, and k is the decay in seconds times 48000.
    std::string m, o, t, u, tail, k, lp, wet;
    double seconds;
  };
  // The tail is the start of the noise plus the decay. For the first row that is 3229 / 48000 +
  // 1.2 = 1.2673 seconds, and k is 1.2 * 48000 = 57600. The weight of the wet signal is space /
  // 100, so 20 gives 0.2.
  const std::vector<Case> cases = {
      {R"("space":20)", "999", "1750", "2797", "3229", "1.2673", "57600", "7500", "0.2", 1.2673},
      {R"("space":60,"decay":0.15)", "528", "912", "1488", "1920", "0.19", "7200", "9000", "0.6", 0.19},
      {R"("space":5,"decay":4)", "2256", "3984", "6288", "6720", "4.14", "192000", "3500", "0.05", 4.14},
  };
  for (const auto& c : cases) {
    const auto space = space_graph(recipe_of(c.params));
    ASSERT_TRUE(space) << c.params;
    // The same length appears three times: as this number, as the padding after the voice, and as
    // the duration of the impulse response.
    EXPECT_EQ(space->tail, c.seconds);
    EXPECT_EQ(space->graph,
              "[0:a]apad=pad_dur=" + c.tail + ",asplit[d][x];aevalsrc=exprs='0.45*eq(n," + c.m +
                  ")+0.3*eq(n," + c.o + ")+0.2*eq(n," + c.t + ")+gte(n," + c.u +
                  ")*0.02*(2*random(0)-1)*exp(-6.907755*(n-" + c.u + ")/" + c.k +
                  ")':s=48000:d=" + c.tail + ",lowpass=f=" + c.lp +
                  ":p=2[ir];[x][ir]afir=irnorm=2:irgain=1:irfmt=mono:minp=256:maxp=2048:"
                  "precision=float[w];[d][w]amix=inputs=2:weights='1 " +
                  c.wet + "':normalize=0:duration=longest:dropout_transition=0")
        << c.params;
  }
}

}  // namespace
}  // namespace dubdesk
