/*
 * Asks a tool for the help of two filters and looks for the option names in the answer. Results
 * are kept per path in a map behind a mutex. The lock is not held while the tool runs, so two
 * threads may probe the same tool at once; emplace then keeps the first entry.
 */
#include "process/filter_forms.hpp"

#include <map>
#include <mutex>
#include <string>

#include "ffmpeg/ffmpeg_run.hpp"

namespace dubdesk {

namespace {

// The tool's option listing of one filter; empty when it cannot be had.
std::string filter_help(const std::filesystem::path& tool, const std::string& filter) {
  auto text = FfmpegRun(tool, {"-h", "filter=" + filter}).to_bytes();
  // An empty text contains neither option name, so a failed query selects the older forms.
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

}  // namespace dubdesk
