#include "telemetry/panic_hook.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "telemetry/worker.hpp"
#include "telemetry_fixture.hpp"

namespace dubdesk {
namespace {

using testing::TelemetryFixture;
using testing::folder_names;

// Runs `body` in a child process that has the hook installed, and answers the signal that
// ended it (0 when none did).
int ends_with_signal(TelemetryFixture& fixture, void (*body)() noexcept) {
  const pid_t child = fork();
  if (child == 0) {
    auto telemetry = fixture.open();
    install_panic_hook(telemetry);
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The signal a bad memory access raises (a real null store would be stopped earlier by the
// sanitizer build's own checks).
void bad_access() noexcept { std::raise(SIGSEGV); }

// Leaving a noexcept function by an exception ends the run through std::terminate.
void throw_uncaught() noexcept {
  [] { throw std::runtime_error("unhandled in /home/editor/secret.txt"); }();
}

TEST(PanicHook, ACrashLeavesAReportThatTheNextStartFilesAndSends) {
  TelemetryFixture fixture;
  ASSERT_EQ(ends_with_signal(fixture, bad_access), SIGSEGV);
  auto notes = folder_names(fixture.folder / "outbox");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes.begin()->ends_with(".crash"));

  auto telemetry = fixture.open();
  EXPECT_TRUE(folder_names(fixture.folder / "outbox").begin()->ends_with(".json"));
  fixture.change(telemetry, [](TelemetryState& state) {
    state.asked = true;
    state.errors = true;
  });
  telemetry_pass(telemetry);
  const auto sent = fixture.transport->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/v1/reports");
  EXPECT_EQ(sent[0].body["kind"], "panic");
  EXPECT_EQ(sent[0].body["message"], "crashed by SIGSEGV");
  ASSERT_TRUE(sent[0].body.contains("stack"));
  EXPECT_TRUE(fixture.queued().empty());
}

TEST(PanicHook, AnUncaughtExceptionIsFiledAtOnce) {
  TelemetryFixture fixture;
  ASSERT_EQ(ends_with_signal(fixture, throw_uncaught), SIGABRT);
  const auto items = fixture.queued();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].body["kind"], "panic");
  EXPECT_EQ(items[0].body["message"], "unhandled in ~/<file>.txt");
  // The abort that follows leaves no second report.
  EXPECT_EQ(folder_names(fixture.folder / "outbox").size(), 1u);
}

TEST(FrameText, DemanglesTheSymbolAndKeepsTheFile) {
  EXPECT_EQ(frame_text("/opt/app/dubdesk(_ZN7dubdesk4scanEv+0x1c) [0x55d0]"),
            "dubdesk::scan() @ /opt/app/dubdesk");
  EXPECT_EQ(frame_text("/opt/app/dubdesk(+0x1c) [0x55d0]"), "/opt/app/dubdesk");
  EXPECT_EQ(frame_text("[0x55d0]"), "[0x55d0]");
}

}  // namespace
}  // namespace dubdesk
