#pragma once
// Doubles of the shell's services for headless runs: they record what the program asks of
// them and answer from what the test prepared.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/command/app_handle.hpp"
#include "core/command/managed_state.hpp"
#include "core/host/channel.hpp"
#include "core/host/dialogs.hpp"
#include "core/host/emitter.hpp"
#include "core/host/windows.hpp"

namespace dubdesk::testing {

struct EmittedEvent {
  std::string target;  // a window label, or "*" for every window
  std::string name;
  Json payload;
  bool operator==(const EmittedEvent&) const = default;
};

class RecordingEmitter : public Emitter {
 public:
  // Called with each event as it is emitted, on the emitting thread.
  void set_listener(std::function<void(const EmittedEvent&)> listener);
  void emit_all(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view window_label, std::string_view event,
               const Json& payload) override;
  std::vector<EmittedEvent> events() const;
  void clear();

 private:
  void record(EmittedEvent event);
  mutable std::mutex mutex_;
  std::vector<EmittedEvent> events_;
  std::function<void(const EmittedEvent&)> listener_;
};

// Answers each dialog with the next queued answer; none (cancel) when the queue is empty.
class ScriptedDialogs : public Dialogs {
 public:
  void answer(std::filesystem::path path);
  void cancel();
  std::vector<DialogRequest> requests() const;

  std::optional<std::filesystem::path> pick_file(const DialogRequest& request) override;
  std::vector<std::filesystem::path> pick_files(const DialogRequest& request) override;
  std::optional<std::filesystem::path> pick_folder(const DialogRequest& request) override;
  std::optional<std::filesystem::path> save_file(const DialogRequest& request) override;

 private:
  std::optional<std::filesystem::path> next(const DialogRequest& request);
  mutable std::mutex mutex_;
  std::deque<std::optional<std::filesystem::path>> answers_;
  std::vector<DialogRequest> requests_;
};

class RecordingChannel : public Channel {
 public:
  bool send(std::span<const std::byte> message) override;
  void close();  // the page side is gone from now on
  std::vector<std::vector<std::byte>> messages() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::byte>> messages_;
  bool closed_ = false;
};

class FakeChannels : public Channels {
 public:
  // The channel that a page of that window created under the id.
  std::shared_ptr<RecordingChannel> create(std::string window_label, std::uint64_t id);
  std::shared_ptr<Channel> find(std::string_view window_label, std::uint64_t id) override;

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::uint64_t>, std::shared_ptr<RecordingChannel>> channels_;
};

class FakeWindows : public Windows {
 public:
  explicit FakeWindows(std::vector<MonitorInfo> monitors = {});
  bool exists(std::string_view label) override;
  Status open(const WindowSpec& spec) override;
  void close(std::string_view label) override;
  void unminimize(std::string_view label) override;
  void focus(std::string_view label) override;
  std::vector<MonitorInfo> monitors() override;
  // The frame operations change the flags below at once and are recorded as
  // "minimize booth", "maximize booth", "fullscreen booth", "windowed booth", …
  Done minimize(std::string_view label) override;
  Done set_maximized(std::string_view label, bool on) override;
  Done set_fullscreen(std::string_view label, bool on) override;
  Done request_close(std::string_view label) override;
  Done start_dragging(std::string_view label) override;
  Flag is_maximized(std::string_view label) override;
  Flag is_fullscreen(std::string_view label) override;
  // From now on every frame operation and query fails with this message.
  void fail_frames(std::string message);
  // Every call in order, as "open booth", "focus main", …
  std::vector<std::string> calls() const;

 private:
  struct Frame {
    bool maximized = false;
    bool fullscreen = false;
  };
  Done frame_call(std::string_view label, const std::string& call,
                  const std::function<void(Frame&)>& change);
  Flag frame_flag(std::string_view label, bool Frame::*flag);

  mutable std::mutex mutex_;
  std::vector<MonitorInfo> monitors_;
  std::set<std::string, std::less<>> open_;
  std::map<std::string, Frame, std::less<>> frames_;
  std::optional<std::string> frame_failure_;
  std::vector<std::string> calls_;
};

// The shell's services doubled, with their managed state, as one application handle.
struct DoubledApp {
  RecordingEmitter emitter;
  ScriptedDialogs dialogs;
  FakeChannels channels;
  FakeWindows windows;
  ManagedState state;
  AppHandle app{emitter, dialogs, channels, windows, state};
};

}  // namespace dubdesk::testing
