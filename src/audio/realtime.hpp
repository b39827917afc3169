#pragma once
// The sound threads that must not wait behind a busy machine ask for real-time scheduling;
// where the system refuses, they run as they are and the output's deep buffer carries them.

namespace dubdesk {

// For the calling thread.
void ask_realtime();

}  // namespace dubdesk
