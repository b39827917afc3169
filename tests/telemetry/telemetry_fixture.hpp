#pragma once
// A telemetry object over a temporary data folder, a clock the test sets and a transport
// whose answers the test scripts.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/files.hpp"
#include "support/temp_folder.hpp"
#include "telemetry/outbox.hpp"
#include "telemetry/telemetry.hpp"
#include "telemetry/transport.hpp"

namespace dubdesk::testing {

class ScriptedTransport final : public TelemetryTransport {
 public:
  struct Sent {
    std::string path;
    Json body;
  };

  SendOutcome send(std::string_view path, const Json& body) override {
    if (on_send) on_send();
    std::lock_guard lock(mutex_);
    sent_.push_back(Sent{std::string(path), body});
    if (script_.empty()) return SendAccepted{};
    SendOutcome next = script_.front();
    if (script_.size() > 1) script_.pop_front();  // the last answer repeats
    return next;
  }
  void answer(std::vector<SendOutcome> outcomes) {
    std::lock_guard lock(mutex_);
    script_.assign(outcomes.begin(), outcomes.end());
  }
  std::function<void()> on_send;  // runs as each request goes out

  std::vector<Sent> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<SendOutcome> script_;
  std::vector<Sent> sent_;
};

struct TelemetryFixture {
  TempFolder folder;
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  std::shared_ptr<std::atomic<std::int64_t>> now =
      std::make_shared<std::atomic<std::int64_t>>(1'700'000'000);

  Telemetry open() {
    return open_telemetry_with(TelemetrySetup{
        folder.path(), transport, [clock = now] { return clock->load(); }, {"/home/editor"}});
  }
  TelemetryState state(const Telemetry& telemetry) const {
    return **telemetry.core->state.read();
  }
  // Replaces the consent flags (and anything else) of the live state and the file.
  void change(const Telemetry& telemetry, const std::function<void(TelemetryState&)>& edit) {
    auto live = telemetry.core->state.lock();
    TelemetryState next = **live;
    edit(next);
    ASSERT_TRUE(save_telemetry(telemetry.core->state_file, **live, std::move(next)));
  }
  Json file() const { return **read_json_file(folder / "telemetry.json"); }
  std::vector<Item> queued() const {
    std::vector<Item> items;
    for (const auto& file : list_outbox(folder / "outbox")) {
      if (auto item = read_outbox_item(file.path); item && *item) items.push_back(**item);
    }
    return items;
  }
};

}  // namespace dubdesk::testing
