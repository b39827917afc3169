// One executable, three modes: the studio application, or (first argument exactly
// "--diarize") the speaker-diarization worker that the speech automation starts, or
// ("--read-xls") the legacy-workbook worker that the script import starts.
#include <string_view>
#include <vector>

#include "app/diarize_worker.hpp"
#include "app/xls_worker.hpp"
#ifdef DUBDESK_SHELL
#include "shell/run_app.hpp"
#endif

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--diarize") {
    dubdesk::run_diarize_worker(std::vector<std::string_view>(argv + 2, argv + argc));
    return 0;
  }
  if (argc > 1 && std::string_view(argv[1]) == "--read-xls") {
    dubdesk::run_xls_worker();
    return 0;
  }
#ifdef DUBDESK_SHELL
  return dubdesk::run_app(argc, argv);
#else
  return 1;
#endif
}
