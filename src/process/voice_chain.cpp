#include "process/voice_chain.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "process/filter_number.hpp"

namespace dubdesk {

namespace {

std::string chain_number(double value, int decimals) { return filter_number(value, decimals); }

// The dynamic equaliser that cuts a band above a threshold. FFmpeg 5.1 has neither
// mode=cutabove nor the newer scale: its cut grows by 2 × (1 − 1/ratio) dB per dB over a
// threshold read from a peak-following detector. Measured on band noise, a doubled
// threshold and ratio 1.6 give the cut of the current form's ratio 4.
std::string dynamic_cut(const std::string& lead, double threshold, int ratio_current,
                        const std::string& timing, const std::string& range,
                        const std::string& trail, const FilterForms& forms) {
  if (forms.dynamic_eq_cut_above) {
    return lead + chain_number(threshold, 6) + ":ratio=" + std::to_string(ratio_current) + timing +
           ":range=" + range + ":mode=cutabove" + trail;
  }
  return lead + chain_number(2 * threshold, 6) + ":ratio=1.6" + timing + ":range=" + range + ":mode=cut" +
         trail;
}

std::string deesser(const Recipe& recipe, const FilterForms& forms) {
  const double deess = recipe_param(recipe, "deess");
  const std::string f = chain_number(recipe_param(recipe, "deessF"), 2);
  return dynamic_cut("adynamicequalizer=dfrequency=" + f + ":dqfactor=1.2:tfrequency=" + f +
                         ":tqfactor=1:threshold=",
                     std::pow(10.0, (-0.25 * deess - 30) / 20), 4, ":attack=1:release=50",
                     chain_number(deess * 0.09 + 3, 2), "", forms);
}

// Member 7: resampling for the formant, then the formant-preserving pitch and tempo.
void append_pitch(std::vector<std::string>& out, const Recipe& recipe, double tempo) {
  const double pitch = recipe_param(recipe, "pitch");
  const double formant = recipe_param(recipe, "formant");
  double r = std::clamp((formant - 0.65 * pitch) / 0.35, -4.0, 4.0);
  if (std::fabs(r) <= 0.01) r = 0;
  const double w = std::pow(2.0, r / 12);
  if (r != 0) {
    out.push_back("asetrate=" + chain_number(48000 * w, 3) + ",aresample=48000:resampler=soxr:precision=28");
  }
  out.push_back("rubberband=tempo=" + chain_number(tempo / w, 6) + ":pitch=" +
                chain_number(std::pow(2.0, (pitch - r) / 12), 6) + ":formant=preserved:pitchq=quality");
}

std::string join_members(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += ',';
    text += part;
  }
  return text;
}

}  // namespace

std::optional<std::string> click_filter(const Recipe& recipe) {
  const double click = recipe_param(recipe, "click");
  if (click <= 0) return std::nullopt;
  return "adeclick=window=55:overlap=75:arorder=2:threshold=" + chain_number(click * -0.065 + 8, 3) +
         ":burst=2:method=add";
}

std::optional<std::string> plosive_filter(const Recipe& recipe, const FilterForms& forms) {
  const double plosive = recipe_param(recipe, "plosive");
  if (plosive <= 0) return std::nullopt;
  return dynamic_cut(
      "adynamicequalizer=dfrequency=100:dqfactor=0.8:tfrequency=160:tqfactor=0.7:threshold=",
      std::pow(10.0, (-0.12 * plosive - 24) / 20), 4, ":attack=1:release=60",
      chain_number(plosive * 0.09 + 3, 2), ":tftype=lowshelf", forms);
}

std::string hpf_filter(const Recipe& recipe) {
  const std::string h = chain_number(recipe_param(recipe, "hpf"), 2);
  return "highpass=f=" + h + ":w=0.5412,highpass=f=" + h + ":w=1.3066";
}

std::string breath_gain_expr(std::span<const SampleRange> breaths) {
  if (breaths.size() == 1) {
    return "clip(min(n-" + std::to_string(breaths[0].first) + "," +
           std::to_string(breaths[0].second) + "-n)/480,0,1)";
  }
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
  return "aeval=exprs='val(0)*(1-" + chain_number(1 - std::pow(10.0, breath / -20), 6) + "*" +
         breath_gain_expr(kept) + ")':c=same";
}

std::string voice_chain_filter(const Recipe& recipe, double tempo,
                               std::span<const SampleRange> breaths,
                               std::span<const double> tone_gains, const FilterForms& forms) {
  const auto p = [&recipe](std::string_view name) { return recipe_param(recipe, name); };
  std::vector<std::string> out;
  if (auto text = click_filter(recipe)) out.push_back(std::move(*text));
  out.push_back(hpf_filter(recipe));
  for (std::size_t j = 0; j < std::min(TONE_BANDS.size(), tone_gains.size()); ++j) {
    const double g = round_half_up((p("tone") / 100) * tone_gains[j], 2);
    if (g != 0) {
      out.push_back("equalizer=f=" + chain_number(TONE_BANDS[j], 2) + ":t=o:w=0.5:g=" + chain_number(g, 2));
    }
  }
  if (auto text = plosive_filter(recipe, forms)) out.push_back(std::move(*text));
  if (p("gate") > 0) {
    out.push_back("agate=threshold=0.003162:range=" +
                  chain_number(std::pow(10.0, p("gate") * -0.18 / 20), 6) +
                  ":ratio=2:attack=10:release=200:knee=4:detection=rms");
  }
  if (auto text = breath_filter(recipe, breaths)) out.push_back(std::move(*text));
  if (tempo != 1 || p("pitch") != 0 || p("formant") != 0) append_pitch(out, recipe, tempo);
  if (p("mud") > 0) {
    out.push_back("equalizer=f=" + chain_number(p("mudF"), 2) + ":t=q:w=1.2:g=" +
                  chain_number(std::floor(0.5 - p("mud") * 100) / 100, 2));
  }
  if (p("box") > 0) {
    out.push_back("equalizer=f=" + chain_number(p("boxF"), 2) + ":t=q:w=1.5:g=" +
                  chain_number(std::floor(0.5 - p("box") * 100) / 100, 2));
  }
  if (p("presence") > 0) {
    out.push_back("equalizer=f=" + chain_number(p("presenceF"), 2) + ":t=q:w=0.9:g=" + chain_number(p("presence"), 2));
  }
  if (p("deess") > 0) out.push_back(deesser(recipe, forms));
  if (p("warmth") > 0) {
    const std::string v = chain_number(0.12 * p("warmth"), 2);
    out.push_back("volume=" + v + "dB,dcshift=shift=" + chain_number(p("warmth") * 0.001, 3) +
                  ",asoftclip=type=tanh:oversample=4,highpass=f=20,volume=-" + v + "dB");
  }
  if (p("comp") > 0) {
    out.push_back("acompressor=threshold=" + chain_number(-0.12 * p("comp") - 18, 1) + "dB:ratio=" +
                  chain_number(0.025 * p("comp") + 1.5, 2) +
                  ":attack=6:release=120:knee=4:detection=rms:makeup=" +
                  chain_number(std::pow(10.0, p("comp") * 0.04 / 20), 3));
  }
  if (p("parallel") > 0) {
    out.push_back(
        "acompressor=threshold=-36dB:ratio=8:attack=2:release=80:knee=2:detection=peak:makeup=3."
        "162:mix=" +
        chain_number(p("parallel") / 200, 3));
  }
  if (p("depth") != 0) {
    out.push_back("lowshelf=f=" + chain_number(p("depthF"), 2) + ":t=q:w=0.7:g=" + chain_number(p("depth"), 2));
  }
  if (p("air") > 0) {
    out.push_back("highshelf=f=" + chain_number(p("airF"), 2) + ":t=q:w=0.7:g=" + chain_number(p("air"), 2));
  }
  return join_members(out);
}

}  // namespace dubdesk
