#pragma once
// What the tool tests share: the real tool from PATH and an emitter that keeps a job's
// progress reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/host/emitter.hpp"
#include "core/job/job.hpp"
#include "core/process/scratch_folder.hpp"

namespace dubdesk::test {

// The ffmpeg on PATH. The setup script installs it, so a missing tool fails the calling
// test (and gives an empty path) instead of letting it pass untested.
inline std::filesystem::path real_ffmpeg() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const auto tool = std::filesystem::path(folder) / "ffmpeg";
    if (!folder.empty() && ::access(tool.c_str(), X_OK) == 0) return tool;
  }
  ADD_FAILURE() << "no ffmpeg on PATH (scripts/setup.sh installs it)";
  return {};
}

// The stage and "done" of every "job" event, in order ("done" null as NaN).
class JobReports : public Emitter {
 public:
  void emit_all(std::string_view event, const Json& payload) override {
    EXPECT_EQ(event, "job");
    const Json& done = payload.at("done");
    reports.emplace_back(payload.at("stage").get<std::string>(),
                         done.is_number() ? done.get<double>()
                                          : std::numeric_limits<double>::quiet_NaN());
    if (on_report) on_report();
  }
  void emit_to(std::string_view, std::string_view, const Json&) override {
    ADD_FAILURE() << "a job event goes to every window";
  }

  std::vector<std::pair<std::string, double>> reports;
  std::function<void()> on_report;  // called after each report, on the job's thread
};

}  // namespace dubdesk::test
