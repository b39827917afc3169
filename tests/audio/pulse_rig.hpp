#pragma once
// The private sound server of tests/audio/pulse-rig.sh for one test: started in a folder of
// its own, named to libpulse through this process's environment, stopped at the end.
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_folder.hpp"

namespace dubdesk::testing {

class PulseRig {
 public:
  PulseRig();
  ~PulseRig();
  PulseRig(const PulseRig&) = delete;
  PulseRig& operator=(const PulseRig&) = delete;

  bool ready() const { return ready_; }
  pid_t daemon() const;
  // Runs pactl against the server; true when it succeeded.
  bool pactl(const std::string& arguments) const;
  // The clients connected to the server now (pactl itself not counted); -1 when it cannot
  // be read.
  int clients() const;
  // Writes mono float32 samples into the pipe source, paced at 48000 frames a second in
  // 10 ms pieces; true when every sample was written.
  bool feed_pipe(const std::vector<float>& samples) const;
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  TempFolder folder_;
  bool ready_ = false;
};

}  // namespace dubdesk::testing
