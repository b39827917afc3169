/*
 * Runs an executable as a child process, feeds its standard input and returns what it wrote along
 * with its exit status. run_worker makes three pipes, spawns the child, writes the input pieces,
 * and only then polls both outputs until they end or the deadline passes; it reaps the child last.
 * The parent must close its copies of the child's pipe ends before reading, or the outputs would
 * never reach their end.
 */
#include "support/worker_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace dubdesk::testing {

namespace fs = std::filesystem;

fs::path bin_dir() {
  const char* dir = std::getenv("DUBDESK_BIN_DIR");
  return dir != nullptr ? fs::path(dir) : fs::path();
}

namespace {

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the worker stopped reading; its answer tells why
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

WorkerRun run_worker(const fs::path& exe, const std::vector<std::string>& args, const WorkerInput& input) {
  // Writing to a worker that has already ended must fail with an error instead of killing the test
  // process. The setting stays in force for the whole process.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // Close-on-exec keeps the original descriptors out of the child; the copies made by dup2 stay
  // open. Otherwise the child would hold the write end of its own input and never see it close.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    WorkerRun failed;
    failed.failure = std::string("pipe: ") + std::strerror(errno);
    return failed;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input.from_file) {
    posix_spawn_file_actions_addopen(&actions, 0, input.from_file->c_str(), O_RDONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  std::vector<std::string> argv_text = {exe.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into the strings of `argv_text`, which must not change or move before the
  // spawn.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A copied executable still finds the shared libraries of the build.
  std::vector<std::string> env_text = {"LD_LIBRARY_PATH=" + bin_dir().string()};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0) env_text.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn returns the error number itself, so the failure text below uses `spawned` and not
  // errno.
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // With `from_file` nothing reads the pipe after this, so writing a piece fails at once and
  // write_all returns.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    WorkerRun failed;
    failed.failure = "spawn " + exe.string() + ": " + std::strerror(spawned);
    return failed;
  }

  for (std::size_t i = 0; i < input.pieces.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    write_all(in[1], input.pieces[i]);
  }
  if (input.close) close(in[1]);

  WorkerRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_fds = 2;
  while (open_fds > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[k]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[k].fd);
        // poll skips negative descriptors, so the stream that has ended no longer wakes the loop
        // while the other one is still read.
        fds[k].fd = -1;
        --open_fds;
      }
    }
  }
  for (pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  // This must come before the wait, so that a worker still waiting for the end of its input can
  // finish.
  if (!input.close) close(in[1]);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return run;
}

}  // namespace dubdesk::testing
