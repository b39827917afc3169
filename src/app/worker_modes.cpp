/*
 * Turns the process into a worker when its first argument asks for one, handing over the arguments
 * after the mode word.
 */
#include "app/worker_modes.hpp"

#include <string_view>
#include <vector>

#include "app/diarize_worker.hpp"

namespace dubdesk {

bool run_worker_mode(int argc, char** argv) {
  if (argc < 2) return false;
  const std::string_view mode(argv[1]);
  if (mode == "--diarize") {
    run_diarize_worker(std::vector<std::string_view>(argv + 2, argv + argc));
    return true;
  }
  return false;
}

}  // namespace dubdesk
