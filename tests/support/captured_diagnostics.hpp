#pragma once
// The lines of the diagnostics log while it lives, as its forward sees them
// ("<module> <level>: <message>"); forwarding stops when it goes.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostics.hpp"

namespace dubdesk::testing {

class CapturedDiagnostics {
 public:
  CapturedDiagnostics() {
    forward_diagnostics([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~CapturedDiagnostics() { forward_diagnostics(nullptr); }
  CapturedDiagnostics(const CapturedDiagnostics&) = delete;
  CapturedDiagnostics& operator=(const CapturedDiagnostics&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace dubdesk::testing
