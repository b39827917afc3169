// One executable, two modes: the studio application, or (first argument exactly
// "--diarize") the speaker-diarization worker that the speech automation starts.
#include "app/worker_modes.hpp"
#ifdef DUBDESK_SHELL
#include "shell/run_app.hpp"
#endif

int main(int argc, char** argv) {
  if (dubdesk::run_worker_mode(argc, argv)) return 0;
#ifdef DUBDESK_SHELL
  return dubdesk::run_app(argc, argv);
#else
  return 1;
#endif
}
