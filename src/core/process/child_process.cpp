/*
 * Starts child programs with posix_spawn and owns them until they are reaped. Child::start builds
 * the streams, the signal settings and the argument list, spawns, and returns a Child holding the
 * pid and the parent's pipe ends. From then on pid_ is the state that counts: try_wait, wait, kill
 * and detach act only while it is positive, and set it to -1 once the child is reaped or handed to
 * a detached thread. Destroying or overwriting a Child that still has a pid kills the process.
 */
#include "core/process/child_process.hpp"
#include "core/last_error.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace dubdesk {
namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Signal dispositions belong to the whole process, so once is enough, and call_once lets several
// threads start children at the same time.
void ignore_sigpipe_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

bool setpriv_present() {
  static const bool present = ::access(kSetpriv, X_OK) == 0;
  return present;
}

// What executing the program would answer, asked before the start: behind setpriv the
// program's own execution fails too late for the start to report it.
std::error_code check_program(const std::filesystem::path& program) {
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0) return last_error();
  // Folders usually carry the execute bit too, so the access check alone would let one through.
  if (!S_ISREG(info.st_mode)) return {EACCES, std::system_category()};
  if (::access(program.c_str(), X_OK) != 0) return last_error();
  return {};
}

// Exit code 3 gives 3 and death by SIGKILL, signal 9, gives 137; a program that itself exits with
// 137 looks the same.
int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

// The spawn description, released on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Connects the child's descriptor `target` to the null device or to a new pipe; the
// parent's end of a pipe goes to `parent`, the child's end to `child_end` (closed in the
// parent once the child is started). Both ends are close-on-exec; dup2 clears the flag on
// the child's copy only.
std::error_code connect(SpawnSetup& setup, int target, ChildStream stream, UniqueFd& parent,
                        UniqueFd& child_end) {
  if (stream == ChildStream::Null) {
    const int mode = target == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    const int failed =
        ::posix_spawn_file_actions_addopen(setup.actions(), target, "/dev/null", mode, 0);
    // The posix_spawn functions return the error number instead of setting errno; 0 makes an
    // error_code that tests as false, which start reads as success.
    return {failed, std::system_category()};
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return last_error();
  // The child reads only from its standard input, so there it gets the read end, ends[0]; for
  // output and error it gets the write end, ends[1].
  const bool child_reads = target == STDIN_FILENO;
  child_end.reset(child_reads ? ends[0] : ends[1]);
  parent.reset(child_reads ? ends[1] : ends[0]);
  const int failed = ::posix_spawn_file_actions_adddup2(setup.actions(), child_end.get(), target);
  return {failed, std::system_category()};
}

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::string_view search_path) {
  while (!search_path.empty()) {
    // For "/bin::tools" the loop sees "/bin", an empty entry and "tools", and looks only into the
    // first; a trailing colon ends the loop without a further entry.
    const auto colon = search_path.find(':');
    const std::filesystem::path folder(std::string(search_path.substr(0, colon)));
    search_path = colon == std::string_view::npos ? std::string_view{}
                                                  : search_path.substr(colon + 1);
    if (!folder.is_absolute()) continue;
    const auto candidate = folder / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

SysResult<Child> Child::start(const ChildCommand& command) {
  ignore_sigpipe_once();
  std::error_code ec;
  // A working folder must not change which program a relative path names.
  const std::filesystem::path program = std::filesystem::absolute(command.program, ec);
  if (ec) return tl::unexpected(ec);

  const bool lifeline = command.dies_with_parent && setpriv_present();
  if (lifeline) {
    if (const std::error_code bad = check_program(program)) return tl::unexpected(bad);
  }

  SpawnSetup setup;
  UniqueFd input, output, error;
  // These close when start returns. If the parent kept a write end, reading the child's output
  // would never reach end of file.
  UniqueFd child_in, child_out, child_err;
  if (auto bad = connect(setup, STDIN_FILENO, command.input, input, child_in)) {
    return tl::unexpected(bad);
  }
  if (auto bad = connect(setup, STDOUT_FILENO, command.output, output, child_out)) {
    return tl::unexpected(bad);
  }
  if (auto bad = connect(setup, STDERR_FILENO, command.error, error, child_err)) {
    return tl::unexpected(bad);
  }
  if (command.folder) {
    const int failed =
        ::posix_spawn_file_actions_addchdir_np(setup.actions(), command.folder->c_str());
    if (failed != 0) return tl::unexpected(std::error_code(failed, std::system_category()));
  }

  // An ignored signal stays ignored across exec, so the child must be given the default SIGPIPE
  // back; the empty mask unblocks whatever the starting thread had blocked.
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  ::posix_spawnattr_setsigmask(setup.attr(), &empty);
  ::posix_spawnattr_setsigdefault(setup.attr(), &defaults);
  ::posix_spawnattr_setpgroup(setup.attr(), 0);
  ::posix_spawnattr_setflags(setup.attr(),
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> words;
  words.reserve(command.args.size() + 5);
  if (lifeline) words.insert(words.end(), {kSetpriv, "--pdeathsig", "KILL", "--"});
  words.push_back(program.string());
  words.insert(words.end(), command.args.begin(), command.args.end());
  // The pointers lead into the strings of words, so words must be complete first: growing it could
  // move them.
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const char* path = lifeline ? kSetpriv : argv[0];
  const int failed = ::posix_spawn(&pid, path, setup.actions(), setup.attr(), argv.data(), environ);
  if (failed != 0) return tl::unexpected(std::error_code(failed, std::system_category()));

  Child child(pid);
  child.input = std::move(input);
  child.output = std::move(output);
  child.error = std::move(error);
  return child;
}

Child::Child(Child&& other) noexcept
    : input(std::move(other.input)),
      output(std::move(other.output)),
      error(std::move(other.error)),
      pid_(std::exchange(other.pid_, -1)) {}

Child& Child::operator=(Child&& other) noexcept {
  // Without this test, self-assignment would kill the child it is meant to keep.
  if (this != &other) {
    kill();
    input = std::move(other.input);
    output = std::move(other.output);
    error = std::move(other.error);
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

Child::~Child() { kill(); }

SysResult<std::optional<int>> Child::try_wait() {
  if (pid_ <= 0) return tl::unexpected(std::error_code(ECHILD, std::system_category()));
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == 0) return std::optional<int>();
    if (got == pid_) {
      // The kernel may now give the number to another process; forgetting it keeps a later kill
      // from hitting that one.
      pid_ = -1;
      return std::optional<int>(exit_code(status));
    }
    if (errno != EINTR) return tl::unexpected(last_error());
  }
}

SysResult<int> Child::wait() {
  if (pid_ <= 0) return tl::unexpected(std::error_code(ECHILD, std::system_category()));
  for (;;) {
    int status = 0;
    if (::waitpid(pid_, &status, 0) == pid_) {
      pid_ = -1;
      return exit_code(status);
    }
    if (errno != EINTR) return tl::unexpected(last_error());
  }
}

std::error_code Child::detach() {
  if (pid_ <= 0) return {ECHILD, std::system_category()};
  try {
    // The thread takes the pid by value because this object may be gone before the child ends.
    std::thread([pid = pid_] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error& failure) {
    return failure.code();
  }
  // Only now, with the reaping thread started, is the child let go; on the failure path above it
  // stays owned.
  pid_ = -1;
  return {};
}

void Child::kill() {
  // Beyond the empty case this guards the negation below: -1 would turn into process 1, and 0
  // would mean the caller's own group.
  if (pid_ <= 0) return;
  // The group goes too, so that nothing the child started keeps its pipes open.
  if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace dubdesk
