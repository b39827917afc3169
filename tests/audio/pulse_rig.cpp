/*
 * Runs a shell script that starts a sound server, then copies the assignments it prints into this
 * process's environment, which later pactl runs inherit. The other methods reach the server
 * through pactl or through files in the rig's folder. The destructor hands the script the same
 * folder to stop it.
 */
#include "audio/pulse_rig.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace dubdesk::testing {
namespace {

std::string script() { return DUBDESK_RIG_SCRIPT; }

}  // namespace

PulseRig::PulseRig() {
  const std::string command =
      "bash " + script() + " start " + folder_.path().string() + " " + std::to_string(::getpid());
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return;
  char line[4096];
  int variables = 0;
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // Splits at the first equals sign, so a value may contain more of them.
    const auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    ::setenv(text.substr(0, equals).c_str(), text.substr(equals + 1).c_str(), 1);
    ++variables;
  }
  // pclose waits for the script to exit; a failed start or a missing variable leaves the rig not
  // ready.
  ready_ = ::pclose(out) == 0 && variables == 3;
}

PulseRig::~PulseRig() {
  const std::string command = "bash " + script() + " stop " + folder_.path().string();
  (void)std::system(command.c_str());
  ::unsetenv("PULSE_SERVER");
}

pid_t PulseRig::daemon() const {
  std::ifstream in(folder_ / "daemon.pid");
  // Stays -1 if the file cannot be opened.
  pid_t pid = -1;
  in >> pid;
  return pid;
}

bool PulseRig::pactl(const std::string& arguments) const {
  return std::system(("pactl " + arguments + " >/dev/null").c_str()) == 0;
}

int PulseRig::clients() const {
  FILE* out = ::popen("pactl list short clients", "r");
  if (out == nullptr) return -1;
  int lines = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, out) != nullptr) ++lines;
  // Three listed lines give 2, since pactl lists itself.
  return ::pclose(out) == 0 ? lines - 1 : -1;
}

bool PulseRig::feed_pipe(const std::vector<float>& samples) const {
  const int fd = ::open((folder_ / "pipe-source").c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  constexpr std::size_t kPiece = 480;
  const auto start = std::chrono::steady_clock::now();
  bool written = true;
  for (std::size_t at = 0; at < samples.size() && written; at += kPiece) {
    const std::size_t n = std::min(kPiece, samples.size() - at);
    written = ::write(fd, samples.data() + at, n * sizeof(float)) ==
              static_cast<ssize_t>(n * sizeof(float));
    // Deadlines count from the start, so delays don't add up: the first piece ends at 480 frames,
    // 10 ms, the second at 20 ms.
    std::this_thread::sleep_until(start + std::chrono::microseconds((at + n) * 1'000'000 / 48000));
  }
  ::close(fd);
  return written;
}

}  // namespace dubdesk::testing
