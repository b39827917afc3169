/*
 * Starts an Xvfb server and an openbox window manager for the tests and ends both on destruction.
 * The constructor points this process's environment at the new display, so programs started later
 * open there. ready_ is set only after every step succeeded; otherwise failure_ says which one did
 * not.
 */
#include "display/private_display.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/x11_probe.hpp"

namespace dubdesk::testing {
namespace {

// The child ends with the test process, however that ends.
pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before the prctl call, its death signal would never come.
    if (::getppid() != parent) ::_exit(127);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

void end(pid_t pid) {
  // A failed fork leaves -1, and kill with -1 would signal every process it may reach.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace

PrivateDisplay::PrivateDisplay() {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    failure_ = "no pipe";
    return;
  }
  // The server writes its display number to the descriptor once it accepts clients.
  server_ = spawn({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0",
                   "1600x1000x24", "-nolisten", "tcp", "-noreset"});
  ::close(pipe_fds[1]);
  if (server_ < 0) {
    ::close(pipe_fds[0]);
    failure_ = "Xvfb did not start";
    return;
  }
  // With this process's write end closed, a server that dies early ends the read instead of
  // blocking it.
  std::string number;
  char c = 0;
  while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(pipe_fds[0]);
  if (number.empty()) {
    failure_ = "Xvfb gave no display";
    return;
  }
  name_ = ":" + number;
  ::setenv("DISPLAY", name_.c_str(), 1);
  ::setenv("GDK_BACKEND", "x11", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  window_manager_ = spawn({"openbox"});
  X11Probe probe;
  if (window_manager_ < 0 || !probe.connected() ||
      !wait_until([&] { return probe.window_manager_running(); }, std::chrono::seconds(10))) {
    failure_ = "openbox did not start on " + name_;
    return;
  }
  ready_ = true;
}

PrivateDisplay::~PrivateDisplay() {
  // The window manager goes first, while its display still exists.
  end(window_manager_);
  end(server_);
}

}  // namespace dubdesk::testing
