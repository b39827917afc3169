#pragma once
// A private X display for tests that open real windows: its own Xvfb and an openbox window
// manager (for focus, minimising and maximising), so tests run side by side without
// sharing a screen. DISPLAY points at it for this process and its children.
#include <string>
#include <sys/types.h>

namespace dubdesk::testing {

class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool ready() const { return ready_; }
  const std::string& failure() const { return failure_; }
  const std::string& name() const { return name_; }

 private:
  pid_t server_ = -1;
  pid_t window_manager_ = -1;
  bool ready_ = false;
  std::string name_;
  std::string failure_;
};

}  // namespace dubdesk::testing
