#pragma once
// The one way the program starts a child process. Children are started with posix_spawn
// from a full path (no search, no shell), with their pipes opened close-on-exec so that no
// sibling inherits another child's pipe, each in a process group of its own, and with the
// signal dispositions and mask reset. Starting the first child makes the whole process
// ignore SIGPIPE, so a child that dies while it is being written to gives EPIPE instead of
// killing the program.
//
// Dying with the parent: the kernel's parent-death signal has to be armed inside the child,
// which posix_spawn gives no hook for. Children are therefore started through util-linux's
// "setpriv --pdeathsig KILL", which arms it and then executes the program in the same
// process (same pid, same pipes). It is armed a moment after the start, just before the
// program runs (a parent dying within that moment leaves it unarmed). The signal fires when
// the thread that started the child ends, so a child is always waited for on the thread
// that started it. Where setpriv is missing the child is started directly and is not told.
// A desktop program meant to outlive the program is started untied and detached.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/files.hpp"
#include "core/unique_fd.hpp"

namespace dubdesk {

enum class ChildStream { Null, Pipe };

struct ChildCommand {
  std::filesystem::path program;  // started from exactly this path
  std::vector<std::string> args;  // the arguments after the program's own name
  std::optional<std::filesystem::path> folder;  // the child's working folder
  ChildStream input = ChildStream::Null;   // the null device, or a pipe the parent writes
  ChildStream output = ChildStream::Null;  // the null device, or a pipe the parent reads
  ChildStream error = ChildStream::Null;
  bool dies_with_parent = true;  // false: not told to die with the program
};

// The first regular, executable file `name` in the absolute folders of `search_path` (the
// form of PATH; empty and relative entries would name the working folder and are skipped).
std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::string_view search_path);

// A started child. Whatever path the owner takes, a child that is still running when its
// owner lets go of it is killed and reaped, so no child outlives the run that started it.
class Child {
 public:
  // The system's error when the child cannot be started: no such program or working folder,
  // not executable, no descriptors or processes left.
  static SysResult<Child> start(const ChildCommand& command);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }

  // Without blocking: the exit status once the child has ended (see wait), none while it
  // runs.
  SysResult<std::optional<int>> try_wait();
  // Blocks until the child ends: its exit code, or 128 + the signal number when a signal
  // ended it.
  SysResult<int> wait();
  // Kills the child with everything in its process group and reaps it; outcomes are
  // ignored. Does nothing once the child has been reaped.
  void kill();
  // Lets the child run on by itself: a thread of its own reaps it when it ends. The
  // system's error when that thread cannot be started; the child stays owned then.
  std::error_code detach();

  // The parent's ends of the pipes the command asked for (empty otherwise). Owners read,
  // write, close or move them out as they need.
  UniqueFd input;
  UniqueFd output;
  UniqueFd error;

 private:
  explicit Child(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;  // -1 once reaped or moved from
};

}  // namespace dubdesk
