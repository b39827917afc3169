#include "ffmpeg/filter_forms.hpp"

#include <map>
#include <mutex>
#include <string>

#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/filter_number.hpp"

namespace dubdesk {

namespace {

// The tool's option listing of one filter; empty when it cannot be had.
std::string filter_help(const std::filesystem::path& tool, const std::string& filter) {
  auto text = FfmpegRun(tool, {"-h", "filter=" + filter}).to_bytes();
  return text ? text->output : std::string();
}

}  // namespace

FilterForms probe_filter_forms(const std::filesystem::path& tool) {
  static std::mutex lock;
  static std::map<std::filesystem::path, FilterForms> known;
  {
    const std::lock_guard guard(lock);
    if (const auto found = known.find(tool); found != known.end()) return found->second;
  }
  FilterForms forms;
  forms.dynamic_eq_cut_above =
      filter_help(tool, "adynamicequalizer").find("cutabove") != std::string::npos;
  forms.fir_ir_norm = filter_help(tool, "afir").find("irnorm") != std::string::npos;
  const std::lock_guard guard(lock);
  known.emplace(tool, forms);
  return forms;
}

Filter loudness_meter_filter() {
  // The meter is meant as "ebur128=framelog=quiet". The 5.1 tool refuses that level name,
  // and its number -8 is taken but then logs every frame at the always-shown quiet level;
  // "verbose" logs the frames below the tool's default level, which keeps them out too.
  return Filter("ebur128").set("framelog", "verbose");
}

Filter band_cut_filter(const BandCut& cut, const FilterForms& forms) {
  Filter filter("adynamicequalizer");
  filter.set("dfrequency", filter_number(cut.detect_hz, 2))
      .set("dqfactor", filter_number(cut.detect_q, 2))
      .set("tfrequency", filter_number(cut.target_hz, 2))
      .set("tqfactor", filter_number(cut.target_q, 2));
  // FFmpeg 5.1 has neither mode=cutabove nor the newer scale: its cut grows by
  // 2 × (1 − 1/ratio) dB per dB over a threshold read from a peak-following detector.
  // Measured on band noise, a doubled threshold and ratio 1.6 give the cut of the current
  // form's ratio 4.
  if (forms.dynamic_eq_cut_above) {
    filter.set("threshold", filter_number(cut.threshold, 6)).set("ratio", "4");
  } else {
    filter.set("threshold", filter_number(2 * cut.threshold, 6)).set("ratio", "1.6");
  }
  filter.set("attack", filter_number(cut.attack_ms, 2))
      .set("release", filter_number(cut.release_ms, 2))
      .set("range", filter_number(cut.range_db, 2))
      .set("mode", forms.dynamic_eq_cut_above ? "cutabove" : "cut");
  if (cut.low_shelf) filter.set("tftype", "lowshelf");
  return filter;
}

Filter& fir_energy_norm(Filter& afir, const FilterForms& forms) {
  return forms.fir_ir_norm ? afir.set("irnorm", "2") : afir.set("gtype", "none");
}

}  // namespace dubdesk
