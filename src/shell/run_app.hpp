#pragma once

namespace dubdesk {

// The studio application: builds the application context, starts the shell with the
// command dispatcher and the setup step, and runs its event loop until the main window
// closes. Gives the process's exit status; start-up failures end the process.
int run_app(int argc, char** argv);

}  // namespace dubdesk
