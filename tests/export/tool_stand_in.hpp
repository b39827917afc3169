#pragma once
// A logging stand-in for the tool: a script named "ffmpeg" in a folder of its own (with the
// real prober beside it) that writes every run's arguments to a log and hands the run to
// the real tool, after failing, boosting or holding the runs a rule chooses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ffmpeg/ffmpeg_run.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::testing {

class ToolStandIn {
 public:
  ToolStandIn(const std::filesystem::path& folder, std::filesystem::path real)
      : folder_(folder), real_(std::move(real)) {
    std::filesystem::create_directories(folder_);
    std::filesystem::create_symlink(real_.parent_path() / "ffprobe", folder_ / "ffprobe");
    write();
  }

  std::filesystem::path tool() const { return folder_ / "ffmpeg"; }
  // PATH with the stand-in's folder first, where the program looks for the tool.
  std::string search_path() const {
    const char* path = std::getenv("PATH");
    return folder_.string() + ":" + (path ? path : "");
  }

  // A rule takes the runs whose arguments, joined by spaces, hold `pattern`: the n-th such
  // run (from 1), or every one for 0.
  // The run fails with an error line and status 1, the real tool not started.
  void fail(const std::string& pattern, int nth = 0) { add(pattern, nth, "echo 'stand-in: refused' >&2; exit 1"); }
  // The real tool gets "-af volume=<db>dB" before the last argument (the output, which
  // must have no filter of its own), and the output is copied to kept(rule, n) afterwards.
  void boost(const std::string& pattern, double db, int nth = 0) {
    const std::string rule = std::to_string(rules_.size());
    add(pattern, nth,
        "out=\"${args[-1]}\"; unset 'args[-1]'; args+=(-af 'volume=" + std::to_string(db) +
            "dB' \"$out\"); '" + real_.string() + "' \"${args[@]}\"; rc=$?; cp \"$out\" \"$dir/kept-" + rule +
            "-$n\"; exit $rc");
  }
  // The run waits, before the real tool starts, until release(); started() tells it came.
  void hold(const std::string& pattern, int nth = 0) {
    const std::string rule = std::to_string(rules_.size());
    add(pattern, nth,
        "touch \"$dir/started-" + rule + "\"; while [ ! -e \"$dir/release-" + rule + "\" ]; do sleep 0.02; done");
  }
  // Whether the held run of rule `rule` came, waiting for it as long as a hung export may
  // keep a test.
  bool wait_started(std::size_t rule) const {
    for (int i = 0; i < 6000; ++i) {
      if (std::filesystem::exists(folder_ / ("started-" + std::to_string(rule)))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void release(std::size_t rule) const {
    std::ofstream(folder_ / ("release-" + std::to_string(rule))) << "";
  }
  std::filesystem::path kept(std::size_t rule, int nth) const {
    return folder_ / ("kept-" + std::to_string(rule) + "-" + std::to_string(nth));
  }

  // The runs so far, each its argument list as the tool got it.
  std::vector<Args> runs() const {
    std::vector<Args> runs(1);
    std::ifstream log(folder_ / "log");
    for (std::string line; std::getline(log, line);) {
      if (line == "--") {
        runs.emplace_back();
      } else {
        runs.back().push_back(line);
      }
    }
    runs.pop_back();
    return runs;
  }
  // The runs holding every one of the arguments.
  std::vector<Args> runs_with(const std::vector<std::string>& wanted) const {
    std::vector<Args> found;
    for (const Args& run : runs()) {
      bool all = true;
      for (const std::string& arg : wanted) all = all && std::find(run.begin(), run.end(), arg) != run.end();
      if (all) found.push_back(run);
    }
    return found;
  }
  void clear_log() const { std::filesystem::remove(folder_ / "log"); }
  // No rule from now on, and nothing left of the earlier ones' counts and files.
  void clear_rules() {
    rules_.clear();
    write();
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      for (const char* made : {"count-", "kept-", "started-", "release-"}) {
        if (name.starts_with(made)) std::filesystem::remove(entry.path());
      }
    }
  }

 private:
  struct Rule {
    std::string pattern;
    int nth;
    std::string action;
  };

  void add(const std::string& pattern, int nth, std::string action) {
    rules_.push_back({pattern, nth, std::move(action)});
    write();
  }

  // One write per run keeps runs started side by side from interleaving in the log.
  void write() const {
    std::ostringstream script;
    script << "#!/bin/bash\ndir='" << folder_.string() << "'\nargs=(\"$@\")\n"
           << "entry=$(printf '%s\\n' \"$@\" '--')\nprintf '%s\\n' \"$entry\" >> \"$dir/log\"\n";
    for (std::size_t i = 0; i < rules_.size(); ++i) {
      const Rule& rule = rules_[i];
      script << "if [[ \"$*\" == *'" << rule.pattern << "'* ]]; then\n"
             << "  n=$(( $(cat \"$dir/count-" << i << "\" 2>/dev/null || echo 0) + 1 ))\n"
             << "  echo \"$n\" > \"$dir/count-" << i << "\"\n"
             << "  if [ " << rule.nth << " -eq 0 ] || [ \"$n\" -eq " << rule.nth << " ]; then\n"
             << "    " << rule.action << "\n  fi\nfi\n";
    }
    script << "exec '" << real_.string() << "' \"${args[@]}\"\n";
    const std::filesystem::path file = folder_ / "ffmpeg";
    const std::filesystem::path next = folder_ / "ffmpeg.next";
    std::ofstream(next) << script.str();
    std::filesystem::permissions(next, std::filesystem::perms::owner_all);
    std::filesystem::rename(next, file);
  }

  std::filesystem::path folder_;
  std::filesystem::path real_;
  std::vector<Rule> rules_;
};

// The tool's own arguments around the run's: the progress channel ahead, and each input
// opened for local files and pipes only.
inline Args progress_run(const Args& args) {
  Args run = {"-nostdin", "-hide_banner", "-progress", "pipe:1", "-nostats"};
  for (const std::string& arg : args) {
    if (arg == "-i") run.insert(run.end(), {"-protocol_whitelist", "file,pipe"});
    run.push_back(arg);
  }
  return run;
}

}  // namespace dubdesk::testing
