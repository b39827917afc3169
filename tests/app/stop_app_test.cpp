// The ordered stop at exit: no body starts once it began, running bodies end (cancelled
// or finished) before the managed states stop, and the states stop in reverse order.
#include "app/stop_app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/json/reader.hpp"
#include "support/captured_diagnostics.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

using namespace std::chrono_literals;
using testing::InvokeHarness;
using testing::reply_json;
using testing::ShellCall;

// What happened, in order, across threads.
class Events {
 public:
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> list() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// Managed states of three types that note their cancel and stop steps.
template <int N>
struct Noted {
  explicit Noted(Events& events) : events(events) {}
  void cancel_jobs() { events.add("cancel " + std::to_string(N)); }
  void stop() {
    events.add("stop " + std::to_string(N));
    if (N == 2) throw std::runtime_error("cannot flush");
  }
  Events& events;
};
struct Plain {};  // takes no part in the stop

// A body that runs until it is let go, noting when it starts and ends.
class HeldBody {
 public:
  explicit HeldBody(Events& events) : events_(events) {}
  Result<Json> operator()(CommandEnv&) {
    events_.add("body starts");
    started_.set_value();
    const bool released = released_.wait_for(10s) == std::future_status::ready;
    events_.add("body ends");
    if (!released) return Unexpected(error_internal("never let go"));
    return Json("finished");
  }
  void wait_started() { ASSERT_EQ(started_.get_future().wait_for(10s), std::future_status::ready); }
  void let_go() { release_.set_value(); }

 private:
  Events& events_;
  std::promise<void> started_;
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

class StopApp : public ::testing::Test {
 protected:
  StopApp() {
    table_.blocking("open_project", [this](CommandEnv& env) { return held_(env); });
    table_.light("import_cancel", [this](CommandEnv& env) { return held_light_(env); });
    table_.light("library_snapshot", [this](CommandEnv&) -> Result<Json> {
      events_.add("light body");
      return Json("light");
    });
    harness_.state().manage(std::make_shared<Noted<1>>(events_));
    harness_.state().manage(std::make_shared<Plain>());
    harness_.state().manage(std::make_shared<Noted<2>>(events_));
    harness_.state().manage(std::make_shared<Noted<3>>(events_));
  }
  // Starts the call; its reply arrives in the future.
  std::future<Reply> start(std::string name) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto reply = promise->get_future();
    harness_.start(ShellCall{std::move(name)}, [promise](Reply r) { promise->set_value(r); });
    return reply;
  }

  Events events_;
  HeldBody held_{events_};
  HeldBody held_light_{events_};
  CommandTable table_;
  InvokeHarness harness_{&table_};
};

const char* const kStopping =
    R"({"err":{"code":"internal","params":{"detail":"the studio is stopping"}}})";

TEST_F(StopApp, ARunningBodyEndsBeforeTheStatesStopAndNoBodyStartsAfter) {
  testing::CapturedDiagnostics log;
  auto running = start("open_project");
  held_.wait_started();
  auto stopped = std::async(std::launch::async, [&] { return harness_.stop(); });

  // Stopping has begun: calls are answered at once without running, the body still runs.
  const auto patience = std::chrono::steady_clock::now() + 10s;
  while (events_.list().size() < 4 && std::chrono::steady_clock::now() < patience) {
    std::this_thread::sleep_for(1ms);  // until the cancel steps have run
  }
  EXPECT_EQ(reply_json(harness_.invoke("library_snapshot")), parse(kStopping));
  EXPECT_EQ(reply_json(harness_.invoke("open_project")), parse(kStopping));
  EXPECT_EQ(stopped.wait_for(200ms), std::future_status::timeout);
  held_.let_go();

  EXPECT_TRUE(stopped.get());
  EXPECT_EQ(reply_json(running.get()), parse(R"({"ok":"finished"})"));
  EXPECT_EQ(events_.list(), (std::vector<std::string>{"body starts", "cancel 1", "cancel 2",
                                                       "cancel 3", "body ends", "stop 3",
                                                       "stop 2", "stop 1"}));
  // The stop step that failed is logged, and the one after it still ran.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("stopping of "), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("failed: cannot flush"), std::string::npos) << log.lines()[0];

  // A second stop stops nothing again; calls stay refused.
  EXPECT_TRUE(harness_.stop());
  EXPECT_EQ(reply_json(harness_.invoke("library_snapshot")), parse(kStopping));
  EXPECT_EQ(events_.list().size(), 8u);
}

TEST_F(StopApp, ABodyThatOutlastsTheBoundIsLoggedAndTheStatesStopAllTheSame) {
  testing::CapturedDiagnostics log;
  auto running = start("open_project");
  held_.wait_started();
  EXPECT_FALSE(harness_.stop(50ms));
  EXPECT_EQ(events_.list(), (std::vector<std::string>{"body starts", "cancel 1", "cancel 2",
                                                       "cancel 3", "stop 3", "stop 2",
                                                       "stop 1"}));
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines()[0],
            "dubdesk::app error: stopping while 1 command bodies still run: open_project");
  held_.let_go();  // the runtime waits for it as the harness goes
  EXPECT_EQ(reply_json(running.get()), parse(R"({"ok":"finished"})"));
}

TEST_F(StopApp, LightBodiesQueuedBeforeTheStopStillRun) {
  auto first = start("import_cancel");
  held_light_.wait_started();
  std::vector<std::future<Reply>> queued;
  for (int i = 0; i < 20; ++i) queued.push_back(start("library_snapshot"));
  auto stopped = std::async(std::launch::async, [&] { return harness_.stop(); });
  EXPECT_EQ(stopped.wait_for(200ms), std::future_status::timeout);
  held_light_.let_go();

  EXPECT_TRUE(stopped.get());
  EXPECT_EQ(reply_json(first.get()), parse(R"({"ok":"finished"})"));
  for (auto& reply : queued) EXPECT_EQ(reply_json(reply.get()), parse(R"({"ok":"light"})"));
  const auto events = events_.list();
  ASSERT_EQ(events.size(), 2u + 20u + 3u + 3u);
  EXPECT_EQ(std::count(events.begin(), events.end(), "light body"), 20);
  EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
            (std::vector<std::string>{"stop 3", "stop 2", "stop 1"}));
}

}  // namespace
}  // namespace dubdesk
