#pragma once
// The worker modes of the studio's executable, shared by every program that runs jobs
// which start "their own executable" again: the studio and the headless command tool.
namespace dubdesk {

// Runs the worker named by the first argument after the executable ("--diarize": the
// speaker-diarization worker) and answers true once it is done; false, having run nothing,
// for any other command line.
bool run_worker_mode(int argc, char** argv);

}  // namespace dubdesk
