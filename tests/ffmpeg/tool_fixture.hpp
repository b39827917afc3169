#pragma once
// What the tool tests share: the real tool from PATH and a cancel counter with its ticket.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "auto/job_ticket.hpp"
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

struct Counter {
  std::shared_ptr<std::atomic<std::uint64_t>> value = std::make_shared<std::atomic<std::uint64_t>>(4);
  JobTicket ticket() const { return JobTicket{value, value->load()}; }
  void bump() const { value->fetch_add(1); }
};

}  // namespace dubdesk::test
