/*
 * Turns recipe parameters into ffmpeg filter texts and runs them as two optional renders, one for
 * the character effects and one for the room. Each effect adds its filters only when its parameter
 * is away from neutral, so an empty chain means there is nothing to render. The room is made by
 * convolving the voice with a generated response and mixing that under the dry voice. Both render
 * functions return the path to continue from, which may be the input itself, so callers must use
 * the returned path and not assume the output exists.
 */
#include "process/effects_space.hpp"

#include <cmath>
#include <iterator>
#include <tuple>

#include "ffmpeg/filter_graph.hpp"
#include "ffmpeg/filter_number.hpp"
#include "process/process_context.hpp"
#include "render/render_plan.hpp"

namespace dubdesk {

namespace {

std::string fx_number(double value, int decimals) { return filter_number(value, decimals); }

// FFmpeg 5.1's afir has no irnorm and uses the response as it stands, so there the wet
// weight carries the norm: the change in dB that brings the wet level of a click to that
// of the energy norm, measured on that tool at these positions of the decay (0 to 1).
constexpr double kFiveOneDecay[] = {0, 0.1331, 0.2727, 0.6104, 1};
// Entry i belongs to entry i of the positions above, so the two tables must keep the same length
// and order.
constexpr double kFiveOneWetDb[] = {2.151, 0.595, -0.688, -1.697, -1.335};

// Interpolates linearly between the two measured neighbours. Position 0.2 lies 0.479 of the way
// from 0.1331 to 0.2727, which gives 0.595 - 0.479 * 1.283, about -0.02 dB.
double five_one_wet_db(double position) {
  for (std::size_t i = 1; i < std::size(kFiveOneDecay); ++i) {
    // The last segment also takes positions beyond 1 and continues its line there.
    if (position <= kFiveOneDecay[i] || i + 1 == std::size(kFiveOneDecay)) {
      const double share =
          (position - kFiveOneDecay[i - 1]) / (kFiveOneDecay[i] - kFiveOneDecay[i - 1]);
      return kFiveOneWetDb[i - 1] + share * (kFiveOneWetDb[i] - kFiveOneWetDb[i - 1]);
    }
  }
  return 0;
}

// Rounded to the nearest whole sample, halves away from zero.
std::string sample_at(double value) { return std::to_string(std::llround(value)); }

}  // namespace

// The order of the blocks is the order of processing, and drive, bit reduction and the band
// filters give another sound when swapped.
std::string effects_filter(const Recipe& recipe) {
  const auto p = [&recipe](std::string_view name) { return recipe_param(recipe, name); };
  const double ring = p("ring") / 100;
  const double chorus = p("chorus") / 100;
  FilterChain chain;
  if (ring > 0) {
    // Blends the plain voice with the voice multiplied by a sine. A ring of 30 gives the factor
    // 0.7 + 0.3 * sin(...), which never exceeds 1. The frequency is turned into radians per second
    // because t is in seconds.
    chain.then(Filter("aeval")
                   .expr("exprs", "val(0)*(" + fx_number(1 - ring, 3) + "+" + fx_number(ring, 3) +
                                      "*sin(" + fx_number(p("ringHz") * 6.283185307179586, 4) + "*t))")
                   .set("c", "same"));
  }
  if (p("shift") != 0) {
    chain.then(Filter("afreqshift").set("shift", fx_number(p("shift"), 2)).set("order", "12"));
  }
  if (p("drive") > 0) {
    // The level is raised into the soft clipper and lowered by the same amount afterwards, so
    // quiet passages keep about their level while peaks are bent.
    const std::string d = fx_number(p("drive"), 2);
    chain.then(Filter("volume").arg(d + "dB"))
        .then(Filter("asoftclip").set("type", "tanh").set("oversample", "4"))
        .then(Filter("volume").arg("-" + d + "dB"));
  }
  if (p("bits") < 24) {
    chain.then(Filter("acrusher").set("bits", fx_number(p("bits"), 2)).set("mix", "1").set("aa", "1"));
  }
  // Each band edge is switched on by itself: 0 leaves the low side open and 20000 the high side.
  for (const auto& [name, key, on] : {std::tuple{"highpass", "bandLo", p("bandLo") > 0},
                                      std::tuple{"lowpass", "bandHi", p("bandHi") < 20000}}) {
    if (!on) continue;
    const std::string f = fx_number(p(key), 2);
    // Two second-order sections with these Q values together form a fourth-order Butterworth
    // filter, 24 dB per octave and flat up to the edge. Changing one Q alone would put a bump or a
    // sag at the edge.
    chain.then(Filter(name).set("f", f).set("w", "0.5412")).then(Filter(name).set("f", f).set("w", "1.3066"));
  }
  if (p("nasal") != 0) {
    chain.then(Filter("equalizer").set("f", "1800").set("t", "q").set("w", "1.2").set("g", fx_number(p("nasal"), 2)));
  }
  if (p("vib") > 0) {
    // The 6 ms put in front are cut off again after the vibrato, so the length stays the same, and
    // asetpts sets the first kept sample back to time 0.
    chain.then(Filter("adelay").set("delays", "6ms").set("all", "1"))
        .then(Filter("vibrato").set("f", fx_number(p("vibHz"), 2)).set("d", fx_number(p("vib") / 100, 3)))
        .then(Filter("atrim").set("start", "0.006"))
        .then(Filter("asetpts").arg("PTS-STARTPTS"));
  }
  if (chorus > 0) {
    // Two delayed voices whose level and depth grow with the amount. At 50 the decays are 0.15 and
    // 0.125 and the depths 1.5 and 2.
    chain.then(Filter("chorus")
                   .set("in_gain", "1")
                   .set("out_gain", "1")
                   .set("delays", "24|31")
                   .set("decays", fx_number(0.3 * chorus, 3) + "|" + fx_number(0.25 * chorus, 3))
                   .set("speeds", "0.35|0.41")
                   .set("depths", fx_number(3 * chorus, 3) + "|" + fx_number(chorus * 4, 3)));
  }
  return chain.text();
}

std::optional<SpaceGraph> space_graph(const Recipe& recipe, const FilterForms& forms) {
  const double space = recipe_param(recipe, "space") / 100;
  if (space <= 0) return std::nullopt;
  const double decay = recipe_param(recipe, "decay");
  // Maps a decay of 0.15 to 4 s onto 0 to 1, and the response's timing and tone follow from it. A
  // decay of 2.075 s gives 0.5: reflections at samples 1392, 2448 and 3888, noise from sample
  // 4320, and a lowpass at 6250 Hz.
  const double l = (decay - 0.15) / 3.85;
  const std::string m = sample_at(1728 * l + 528);
  const std::string o = sample_at(3072 * l + 912);
  const std::string t = sample_at(1488 + 4800 * l);
  const double u_value = std::round(4800 * l + 1920);
  const std::string u = sample_at(u_value);
  // The response lasts until its noise has decayed: 4320 samples are 0.09 s, and with a decay of
  // 2.075 s the tail is 2.165 s. The voice is padded by the same time, so the room can ring out
  // after the last word.
  const double tail = round_half_up(u_value / 48000 + decay, 4);
  const std::string tail_text = fx_number(tail, 4);
  // The decay in samples. The noise's exponent reaches -6.907755, minus the natural logarithm of
  // 1000, after this many samples, so the noise is then down by 60 dB.
  const std::string k = fx_number(std::floor(decay * 48000 + 0.5), 0);
  const std::string lp = fx_number(std::floor(l * -5500 + 9000 + 0.5), 0);
  const double wet = forms.fir_ir_norm ? space : space * std::pow(10.0, five_one_wet_db(l) / 20);
  // The response: three early reflections, then decaying noise from sample u.
  const FilterChain response =
      FilterChain(Filter("aevalsrc")
                      .expr("exprs", "0.45*eq(n," + m + ")+0.3*eq(n," + o + ")+0.2*eq(n," + t +
                                         ")+gte(n," + u + ")*0.02*(2*random(0)-1)*exp(-6.907755*(n-" +
                                         u + ")/" + k + ")")
                      .set("s", "48000")
                      .set("d", tail_text))
          .then(Filter("lowpass").set("f", lp).set("p", "2"));
  Filter afir("afir");
  fir_energy_norm(afir, forms)
      .set("irgain", "1")
      .set("irfmt", "mono")
      .set("minp", "256")
      .set("maxp", "2048")
      .set("precision", "float");
  SpaceGraph result;
  result.tail = tail;
  // The padded voice is split into a dry branch and one for the convolution. With normalize at 0
  // the mix is a plain weighted sum, so the dry voice keeps its level whatever the wet weight is.
  result.graph =
      FilterGraph()
          .chain({"0:a"},
                 FilterChain(Filter("apad").set("pad_dur", tail_text)).then(Filter("asplit")),
                 {"d", "x"})
          .chain({}, response, {"ir"})
          .chain({"x", "ir"}, afir, {"w"})
          .chain({"d", "w"}, Filter("amix")
                                 .set("inputs", "2")
                                 .expr("weights", "1 " + fx_number(wet, 3))
                                 .set("normalize", "0")
                                 .set("duration", "longest")
                                 .set("dropout_transition", "0"))
          .text();
  return result;
}

Result<std::filesystem::path> render_effects(const ProcessContext& context,
                                             const std::filesystem::path& input,
                                             const std::filesystem::path& output) {
  const std::string chain = effects_filter(context.recipe);
  if (chain.empty()) return input;
  RenderPlan plan;
  plan.sources = {{input}};
  // The chain is already complete filter text, so it is added as built.
  plan.stages = {FilterStage{FilterChain().then_built(chain)}};
  if (auto done = render_to_file(plan, {output}, context.runner()); !done) {
    return Unexpected(done.error());
  }
  return output;
}

Result<std::pair<std::filesystem::path, double>> render_space(
    const ProcessContext& context, const std::filesystem::path& input,
    const std::filesystem::path& output) {
  // The forms of the tool in use are passed on, since the default would assume irnorm.
  const auto space = space_graph(context.recipe, context.forms);
  if (!space) return std::pair(input, 0.0);
  const auto done = context
                        .run({"-y", "-i", input.string(), "-filter_complex", space->graph,
                              "-c:a", "pcm_f32le", output.string()})
                        .run();
  if (!done) return Unexpected(done.error());
  return std::pair(output, space->tail);
}

}  // namespace dubdesk
