#pragma once

namespace dubdesk {

// The processors this process may run on (CI pins cores); 0 when the count cannot be read.
int processors_available();

// The processors the machine has online; 0 when the count cannot be read.
int processors_online();

// The threads of the whole machine that are running or ready to run at this moment, the
// caller's included (the kernel's count); 0 when it cannot be read.
int threads_running();

}  // namespace dubdesk
