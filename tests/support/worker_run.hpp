// Runs the dubdesk executable in one of its worker modes the way its parent does: bytes
// written into its standard input, both output streams read to their end, the exit status
// taken. Shared by the worker tests of several folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dubdesk::testing {

struct WorkerInput {
  std::vector<std::string> pieces;  // written one after the other, with a pause between
  bool close = true;                // false: standard input stays open until the worker has answered
  std::optional<std::filesystem::path> from_file;  // standard input opened from this path instead of a pipe
};

struct WorkerRun {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the worker did not exit normally
  bool timed_out = false;
  std::string failure;  // why the worker could not be started; empty when it ran
};

// The folder of the build's executables and shared libraries (DUBDESK_BIN_DIR).
std::filesystem::path bin_dir();

// `args` follow the executable's path; a worker that has not ended 20 seconds after its
// input is killed (a hang guard: every worker here answers within a fraction of that).
WorkerRun run_worker(const std::filesystem::path& exe, const std::vector<std::string>& args,
                     const WorkerInput& input);

}  // namespace dubdesk::testing
