/*
 * Starts real system programs through Child and checks what comes back: exit codes, piped bytes,
 * start errors, and which processes are left afterwards. Most tests go through started, which
 * throws when a start fails, while the start-error test and the forked parent call Child::start to
 * look at the result themselves. A pipe reaches its end only once every copy of its write end is
 * closed, and several tests use that to learn which processes still hold one.
 */
#include "core/process/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/process/pipe_reader.hpp"
#include "core/process/scratch_folder.hpp"
#include "core/process/stream_drain.hpp"
#include "core/process/started_child.hpp"

namespace dubdesk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ChildCommand shell(std::string script) {
  return ChildCommand{.program = "/bin/sh", .args = {"-c", std::move(script)}};
}

// The child's standard output, read to its end, and its exit code.
std::pair<std::string, int> output_of(ChildCommand command) {
  command.output = ChildStream::Pipe;
  // The command was taken by value, so switching its output to a pipe leaves the caller's copy
  // alone.
  Child child = started(command);
  PipeReader output(child.output.get());
  // Reading comes before waiting: a child with more output than the pipe holds would block in its
  // write and never exit.
  std::string out = read_to_end(output);
  const auto code = child.wait();
  // A failed wait becomes -1, which no exit code from 0 to 255 can equal.
  return {out, code ? *code : -1};
}

// True while a process of that id exists (a zombie counts).
bool exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

TEST(ChildProcess, ReportsExitCodesAndSignals) {
  struct Case {
    std::string script;
    int code;
  };
  // $$ is the shell's own id, so it ends by the signal itself and the code is 128 plus the signal
  // number: 137 for KILL (9) and 143 for TERM (15).
  const std::vector<Case> cases = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"kill -KILL $$", 128 + SIGKILL},
      {"kill -TERM $$", 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    Child child = started(shell(c.script));
    const auto code = child.wait();
    ASSERT_TRUE(code) << c.script;
    EXPECT_EQ(*code, c.code) << c.script;
  }
}

TEST(ChildProcess, PassesArgumentsVerbatimAndRunsInTheFolder) {
  const test::ScratchFolder folder;
  // printf repeats its format for each remaining argument, so every bar closes one argument. The
  // doubled bar after $HOME is the empty argument, which must arrive rather than be dropped.
  const auto [printed, code] = output_of(ChildCommand{
      .program = "/usr/bin/printf",
      .args = {"%s|", "a b", "$HOME", "", "\"q\"", "*", "\xFF\xFE"},
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(printed, "a b|$HOME||\"q\"|*|\xFF\xFE|");

  // -P prints the path with symbolic links resolved, which matches because ScratchFolder stores
  // its path in canonical form.
  const auto [where, pwd_code] =
      output_of(ChildCommand{.program = "/bin/pwd", .args = {"-P"}, .folder = folder.path()});
  EXPECT_EQ(pwd_code, 0);
  EXPECT_EQ(where, folder.path().string() + "\n");
}

TEST(ChildProcess, ConnectsInputToTheNullDeviceOrAPipe) {
  // With no input set, cat meets the end of its input at once and exits; an inherited terminal
  // would keep it waiting.
  const auto [nothing, code] = output_of(ChildCommand{.program = "/bin/cat"});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(nothing, "");

  Child cat = started(ChildCommand{
      .program = "/bin/cat", .input = ChildStream::Pipe, .output = ChildStream::Pipe});
  ASSERT_EQ(::write(cat.input.get(), "hello", 5), 5);
  // Closing our end is what ends cat's input. Without it cat would keep running and read_to_end
  // would never return.
  cat.input.reset();
  PipeReader output(cat.output.get());
  EXPECT_EQ(read_to_end(output), "hello");
  EXPECT_EQ(cat.wait().value_or(-1), 0);
}

TEST(ChildProcess, ReportsWhyAChildCannotStart) {
  const test::ScratchFolder folder;
  // The content is a valid script, so only the absent execute bit can stop it from starting.
  const auto plain = folder.write("plain", "#!/bin/sh\nexit 0\n", 0644);
  struct Case {
    std::string name;
    ChildCommand command;
    int error;
  };
  // /bin/true exists, so the ENOENT in the last case can only come from the working folder.
  const std::vector<Case> cases = {
      {"missing program", {.program = folder / "missing"}, ENOENT},
      {"a folder", {.program = folder.path()}, EACCES},
      {"not executable", {.program = plain}, EACCES},
      {"missing working folder", {.program = "/bin/true", .folder = folder / "gone"}, ENOENT},
  };
  for (const Case& c : cases) {
    const auto child = Child::start(c.command);
    ASSERT_FALSE(child) << c.name;
    EXPECT_EQ(child.error().value(), c.error) << c.name << ": " << child.error().message();
  }
}

TEST(ChildProcess, KeepsPipesOutOfOtherChildren) {
  // If the second child inherited the first one's input pipe, closing our end would not
  // end the first child's input while the second one lives.
  Child reader = started(ChildCommand{.program = "/bin/cat", .input = ChildStream::Pipe});
  // Started while this process still holds the write end of the reader's input, the moment at
  // which a leak could happen.
  Child bystander = started(ChildCommand{.program = "/bin/sleep", .args = {"5"}});
  reader.input.reset();
  const auto begun = Clock::now();
  for (;;) {
    const auto ended = reader.try_wait();
    // The outer result says whether the poll worked, the inner one whether the child has ended.
    ASSERT_TRUE(ended);
    if (*ended) break;
    // The two-second limit is below the bystander's five, so a leaked pipe end would still be open
    // when it runs out.
    ASSERT_LT(Clock::now() - begun, 2s) << "the input pipe stayed open in the other child";
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(exists(bystander.pid()));
}

TEST(ChildProcess, IgnoresSigpipeHereButNotInTheChild) {
  const auto [status, code] = output_of(shell("grep SigIgn /proc/self/status"));
  ASSERT_EQ(code, 0);
  // The line is a label, a colon and a hexadecimal mask; stoull skips the blank after the colon
  // and stops at the line end.
  const unsigned long long ignored = std::stoull(status.substr(status.find(':') + 1), nullptr, 16);
  // Signal n is bit n - 1 of the mask, so SIGPIPE (13) is bit 12, or 0x1000.
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << status;

  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);

  // Writing to a child that has gone gives EPIPE instead of killing the program.
  Child gone = started(ChildCommand{.program = "/bin/true", .input = ChildStream::Pipe});
  // Once the child is reaped, nothing reads from the pipe, so the write below must fail.
  ASSERT_EQ(gone.wait().value_or(-1), 0);
  errno = 0;
  EXPECT_EQ(::write(gone.input.get(), "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
}

TEST(ChildProcess, KillEndsTheChildAndWhatItStartedAndReapsIt) {
  // Both sleeps inherit the error pipe. Ending only the shell would leave a sleep holding it, and
  // finish would wait the full thirty seconds.
  ChildCommand command = shell("sleep 30 & sleep 30");
  command.error = ChildStream::Pipe;
  Child child = started(command);
  // Noted before the kill so that the id can be probed afterwards.
  const pid_t pid = child.pid();
  StreamDrain errors;
  ASSERT_FALSE(errors.start(std::move(child.error)));
  std::this_thread::sleep_for(50ms);  // let the shell start both sleeps

  const auto begun = Clock::now();
  child.kill();
  errors.finish();  // ends only once no process holds the pipe any more
  EXPECT_LT(Clock::now() - begun, 10s);  // far below the sleeps' thirty seconds
  EXPECT_FALSE(exists(pid)) << "killed but not reaped";
  // The child was already reaped by kill, so a further poll gives an error rather than an exit
  // code.
  EXPECT_FALSE(child.try_wait());
}

TEST(ChildProcess, PollsWithoutBlockingAndReapsWhenLetGo) {
  pid_t pid = 0;
  {
    Child child = started(ChildCommand{.program = "/bin/sleep", .args = {"30"}});
    pid = child.pid();
    const auto running = child.try_wait();
    ASSERT_TRUE(running);
    EXPECT_FALSE(*running);
  }
  // Leaving the block destroyed the Child, which must both end the sleep and reap it: a zombie
  // would still count as existing.
  EXPECT_FALSE(exists(pid));

  Child quick = started(shell("exit 7"));
  std::optional<int> code;
  while (!code) {
    const auto polled = quick.try_wait();
    ASSERT_TRUE(polled);
    code = *polled;
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(*code, 7);
}

TEST(ChildProcess, ChildDiesWithItsParent) {
  // Orphans come to this process, so the child's end can be seen and its cause read.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // Carries the sleep's process id from the forked parent back to the test.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    auto child = Child::start(ChildCommand{.program = "/bin/sleep", .args = {"30"}});
    // A failed start is sent on as -1. The loop below then runs out after its 2000 rounds, since
    // no such /proc entry exists, and the test stops at its check of the id.
    const pid_t pid = child ? child->pid() : -1;
    // The signal is armed just before the program itself runs; wait for that moment.
    const std::string comm = "/proc/" + std::to_string(pid) + "/comm";
    for (int i = 0; i < 2000; ++i) {
      std::ifstream name(comm);
      std::string text;
      if (std::getline(name, text) && text == "sleep") break;
      ::usleep(1000);
    }
    (void)!::write(report[1], &pid, sizeof pid);
    ::_exit(0);  // the Child is never let go: only the parent's death can end it
  }
  ::close(report[1]);
  pid_t orphan = -1;
  ASSERT_EQ(::read(report[0], &orphan, sizeof orphan), static_cast<ssize_t>(sizeof orphan));
  ::close(report[0]);
  // An id of -1 must not get past here: waitpid would take it as any child and kill as every
  // process it may signal.
  ASSERT_GT(orphan, 0);
  ::waitpid(parent, nullptr, 0);

  const auto begun = Clock::now();
  int status = 0;
  pid_t got = 0;
  // The parent has been reaped by now, so the orphan belongs to this process and waitpid can see
  // it; 0 means that it is still running.
  while ((got = ::waitpid(orphan, &status, WNOHANG)) == 0 && Clock::now() - begun < 5s) {
    std::this_thread::sleep_for(5ms);
  }
  // A sleep that outlived its parent is ended here, before the assertions, so a failing test
  // leaves no process behind.
  if (got == 0) ::kill(orphan, SIGKILL), ::waitpid(orphan, &status, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_EQ(got, orphan) << "the child outlived its parent";
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

}  // namespace
}  // namespace dubdesk
