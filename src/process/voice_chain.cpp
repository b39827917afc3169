/*
 * Turns a recipe into ffmpeg filter text, leaving out optional stages whose parameter is neutral.
 * voice_chain_filter joins the stages in signal order: cleaning and tone match first, then pitch
 * and tempo, then equalising, de-essing, saturation and compression, with the shelves last. The
 * high-pass has no off setting, so the chain is never empty.
 */
#include "process/voice_chain.hpp"

#include <algorithm>
#include <cmath>

#include "ffmpeg/filter_graph.hpp"
#include "ffmpeg/filter_number.hpp"

namespace dubdesk {

namespace {

std::string n(double value, int decimals) { return filter_number(value, decimals); }

// The threshold falls and the range grows with "deess": 40 gives -40 dB, which is 0.01 linear, and
// a range of 6.6 dB.
std::string deesser(const Recipe& recipe, const FilterForms& forms) {
  const double deess = recipe_param(recipe, "deess");
  const double f = recipe_param(recipe, "deessF");
  BandCut cut;
  cut.detect_hz = f;
  cut.detect_q = 1.2;
  cut.target_hz = f;
  cut.target_q = 1;
  cut.threshold = std::pow(10.0, (-0.25 * deess - 30) / 20);
  cut.attack_ms = 1;
  cut.release_ms = 50;
  cut.range_db = deess * 0.09 + 3;
  return band_cut_filter(cut, forms).text();
}

// Member 7: resampling for the formant, then the formant-preserving pitch and tempo.
void append_pitch(FilterChain& out, const Recipe& recipe, double tempo) {
  const double pitch = recipe_param(recipe, "pitch");
  const double formant = recipe_param(recipe, "formant");
  // The resampling shift in semitones. A formant of 0.65 times the pitch needs none: pitch 2 with
  // formant 1.3 gives r = 0, while pitch 2 with formant 1.65 gives r = 1.
  double r = std::clamp((formant - 0.65 * pitch) / 0.35, -4.0, 4.0);
  if (std::fabs(r) <= 0.01) r = 0;
  const double w = std::pow(2.0, r / 12);
  if (r != 0) {
    // Relabelling the 48 kHz samples with another rate moves pitch and formants together and
    // changes the speed by w; aresample then returns to 48 kHz.
    out.then(Filter("asetrate").arg(n(48000 * w, 3)))
        .then(Filter("aresample").arg("48000").set("resampler", "soxr").set("precision", "28"));
  }
  // Makes up for the resampling: dividing by w leaves the overall speed at tempo, and subtracting
  // r leaves the overall shift at "pitch". With r = 1, w is about 1.0595 and a pitch of 2 leaves 1
  // semitone to do here.
  out.then(Filter("rubberband")
               .set("tempo", n(tempo / w, 6))
               .set("pitch", n(std::pow(2.0, (pitch - r) / 12), 6))
               .set("formant", "preserved")
               .set("pitchq", "quality"));
}

Filter equalizer(double hz, std::string_view type, double width, double gain) {
  return Filter("equalizer").set("f", n(hz, 2)).set("t", type).set("w", n(width, 2)).set("g", n(gain, 2));
}

Filter shelf(std::string_view name, double hz, double gain) {
  return Filter(name).set("f", n(hz, 2)).set("t", "q").set("w", "0.7").set("g", n(gain, 2));
}

}  // namespace

std::optional<std::string> click_filter(const Recipe& recipe) {
  const double click = recipe_param(recipe, "click");
  if (click <= 0) return std::nullopt;
  // A higher "click" lowers the detection threshold, down to 1.5 at 100, so more samples are
  // treated as clicks.
  return Filter("adeclick")
      .set("window", "55")
      .set("overlap", "75")
      .set("arorder", "2")
      .set("threshold", n(click * -0.065 + 8, 3))
      .set("burst", "2")
      .set("method", "add")
      .text();
}

std::optional<std::string> plosive_filter(const Recipe& recipe, const FilterForms& forms) {
  const double plosive = recipe_param(recipe, "plosive");
  if (plosive <= 0) return std::nullopt;
  BandCut cut;
  cut.detect_hz = 100;
  cut.detect_q = 0.8;
  cut.target_hz = 160;
  cut.target_q = 0.7;
  cut.threshold = std::pow(10.0, (-0.12 * plosive - 24) / 20);
  cut.attack_ms = 1;
  cut.release_ms = 60;
  cut.range_db = plosive * 0.09 + 3;
  cut.low_shelf = true;
  return band_cut_filter(cut, forms).text();
}

// The two Q values are those of a fourth-order Butterworth filter, so together the sections fall
// at 24 dB per octave and reach -3 dB at "hpf".
std::string hpf_filter(const Recipe& recipe) {
  const std::string h = n(recipe_param(recipe, "hpf"), 2);
  return FilterChain(Filter("highpass").set("f", h).set("w", "0.5412"))
      .then(Filter("highpass").set("f", h).set("w", "1.3066"))
      .text();
}

std::string breath_gain_expr(std::span<const SampleRange> breaths) {
  // The range fades in and out over 480 samples, 10 ms at 48 kHz: for 1000 to 5800 the value is
  // 0.5 at sample 1240 and 1 from 1480 to 5320. Outside the range clip gives 0.
  if (breaths.size() == 1) {
    return "clip(min(n-" + std::to_string(breaths[0].first) + "," +
           std::to_string(breaths[0].second) + "-n)/480,0,1)";
  }
  // Samples before the start of the middle range go to the left half. Halving keeps the nesting at
  // about 10 levels for 1000 ranges.
  const std::size_t middle = breaths.size() / 2;
  return "if(lt(n," + std::to_string(breaths[middle].first) + ")," +
         breath_gain_expr(breaths.first(middle)) + "," +
         breath_gain_expr(breaths.subspan(middle)) + ")";
}

std::optional<std::string> breath_filter(const Recipe& recipe,
                                         std::span<const SampleRange> breaths) {
  const double breath = recipe_param(recipe, "breath");
  if (breath <= 0 || breaths.empty()) return std::nullopt;
  const auto kept = breaths.first(std::min(breaths.size(), kMaxBreathRanges));
  // The factor is the share of the level removed at full fade: breath 6 gives 1 - 0.501187 =
  // 0.498813, so the middle of a breath is about 6 dB down.
  return Filter("aeval")
      .expr("exprs", "val(0)*(1-" + n(1 - std::pow(10.0, breath / -20), 6) + "*" +
                         breath_gain_expr(kept) + ")")
      .set("c", "same")
      .text();
}

std::string voice_chain_filter(const Recipe& recipe, double tempo,
                               std::span<const SampleRange> breaths,
                               std::span<const double> tone_gains, const FilterForms& forms) {
  const auto p = [&recipe](std::string_view name) { return recipe_param(recipe, name); };
  FilterChain out;
  if (auto text = click_filter(recipe)) out.then_built(*text);
  out.then_built(hpf_filter(recipe));
  for (std::size_t j = 0; j < std::min(TONE_BANDS.size(), tone_gains.size()); ++j) {
    // A "tone" of 50 halves the fitted gains; a band whose gain rounds to 0 gets no filter.
    const double g = round_half_up((p("tone") / 100) * tone_gains[j], 2);
    if (g != 0) out.then(equalizer(TONE_BANDS[j], "o", 0.5, g));
  }
  if (auto text = plosive_filter(recipe, forms)) out.then_built(*text);
  if (p("gate") > 0) {
    out.then(Filter("agate")
                 .set("threshold", "0.003162")
                 .set("range", n(std::pow(10.0, p("gate") * -0.18 / 20), 6))
                 .set("ratio", "2")
                 .set("attack", "10")
                 .set("release", "200")
                 .set("knee", "4")
                 .set("detection", "rms"));
  }
  // The ranges count samples of the take, so this must come before the tempo stage moves them.
  if (auto text = breath_filter(recipe, breaths)) out.then_built(*text);
  if (tempo != 1 || p("pitch") != 0 || p("formant") != 0) append_pitch(out, recipe, tempo);
  // Negates the amount and rounds it to hundredths: mud 2 becomes floor(-199.5) / 100 = -2 dB.
  if (p("mud") > 0) out.then(equalizer(p("mudF"), "q", 1.2, std::floor(0.5 - p("mud") * 100) / 100));
  if (p("box") > 0) out.then(equalizer(p("boxF"), "q", 1.5, std::floor(0.5 - p("box") * 100) / 100));
  if (p("presence") > 0) out.then(equalizer(p("presenceF"), "q", 0.9, p("presence")));
  if (p("deess") > 0) out.then_built(deesser(recipe, forms));
  if (p("warmth") > 0) {
    // The level is raised into the clipper and lowered by the same amount afterwards. The shift
    // makes the clipping asymmetric, and the 20 Hz high-pass removes the offset it leaves. Warmth
    // 10 uses 1.2 dB and a shift of 0.01.
    const std::string v = n(0.12 * p("warmth"), 2);
    out.then(Filter("volume").arg(v + "dB"))
        .then(Filter("dcshift").set("shift", n(p("warmth") * 0.001, 3)))
        .then(Filter("asoftclip").set("type", "tanh").set("oversample", "4"))
        .then(Filter("highpass").set("f", "20"))
        .then(Filter("volume").arg("-" + v + "dB"));
  }
  if (p("comp") > 0) {
    out.then(Filter("acompressor")
                 .set("threshold", n(-0.12 * p("comp") - 18, 1) + "dB")
                 .set("ratio", n(0.025 * p("comp") + 1.5, 2))
                 .set("attack", "6")
                 .set("release", "120")
                 .set("knee", "4")
                 .set("detection", "rms")
                 .set("makeup", n(std::pow(10.0, p("comp") * 0.04 / 20), 3)));
  }
  // Even at 100 the mix is 0.5, so the uncompressed signal keeps at least half.
  if (p("parallel") > 0) {
    out.then(Filter("acompressor")
                 .set("threshold", "-36dB")
                 .set("ratio", "8")
                 .set("attack", "2")
                 .set("release", "80")
                 .set("knee", "2")
                 .set("detection", "peak")
                 .set("makeup", "3.162")
                 .set("mix", n(p("parallel") / 200, 3)));
  }
  // "depth" can be negative, which is a cut, so it is compared with 0 rather than tested for being
  // positive.
  if (p("depth") != 0) out.then(shelf("lowshelf", p("depthF"), p("depth")));
  if (p("air") > 0) out.then(shelf("highshelf", p("airF"), p("air")));
  return out.text();
}

}  // namespace dubdesk
