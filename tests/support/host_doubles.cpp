/*
 * Stands in for events, dialogs, channels and windows without a display. Calls from the program
 * are recorded under a mutex, and answers come from queues, maps and flags that the test fills.
 * Readers such as events() and calls() return copies, so a test can inspect them while other
 * threads go on. The mutexes are not recursive, so a callback run under one must not call back
 * into the same object.
 */
#include "support/host_doubles.hpp"

#include <utility>

namespace dubdesk::testing {

void RecordingEmitter::set_listener(std::function<void(const EmittedEvent&)> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void RecordingEmitter::emit_all(std::string_view event, const Json& payload) {
  record(EmittedEvent{"*", std::string(event), payload});
}

void RecordingEmitter::emit_to(std::string_view window_label, std::string_view event,
                               const Json& payload) {
  record(EmittedEvent{std::string(window_label), std::string(event), payload});
}

// The listener runs under the lock and before the event is stored. It must not call this emitter,
// or it deadlocks, and an event it is shown isn't in the list yet.
void RecordingEmitter::record(EmittedEvent event) {
  std::lock_guard lock(mutex_);
  if (listener_) listener_(event);
  events_.push_back(std::move(event));
}

std::vector<EmittedEvent> RecordingEmitter::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void RecordingEmitter::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

void ScriptedDialogs::answer(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  answers_.emplace_back(std::move(path));
}

void ScriptedDialogs::cancel() {
  std::lock_guard lock(mutex_);
  // A cancel takes a place in the queue like an answer: a path, a cancel and a path give path,
  // none, path.
  answers_.emplace_back(std::nullopt);
}

std::vector<DialogRequest> ScriptedDialogs::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// All four dialog kinds draw from this one queue, so answers are used up in the order of the
// calls, whatever kind each one is. The request is recorded even when no answer is left.
std::optional<std::filesystem::path> ScriptedDialogs::next(const DialogRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  if (answers_.empty()) return std::nullopt;
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::optional<std::filesystem::path> ScriptedDialogs::pick_file(const DialogRequest& request) {
  return next(request);
}

// One queued answer gives one file, so a choice of several can't be scripted; a cancel gives an
// empty list.
std::vector<std::filesystem::path> ScriptedDialogs::pick_files(const DialogRequest& request) {
  auto answer = next(request);
  if (!answer) return {};
  return {std::move(*answer)};
}

std::optional<std::filesystem::path> ScriptedDialogs::pick_folder(const DialogRequest& request) {
  return next(request);
}

std::optional<std::filesystem::path> ScriptedDialogs::save_file(const DialogRequest& request) {
  return next(request);
}

// After close() a message is refused and not recorded, but those sent before stay readable.
bool RecordingChannel::send(std::span<const std::byte> message) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  messages_.emplace_back(message.begin(), message.end());
  return true;
}

void RecordingChannel::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

std::vector<std::vector<std::byte>> RecordingChannel::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::shared_ptr<RecordingChannel> FakeChannels::create(std::string window_label,
                                                       std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto channel = std::make_shared<RecordingChannel>();
  // The same window and id again replaces the earlier channel here; whoever still holds that one
  // keeps it alive.
  channels_[{std::move(window_label), id}] = channel;
  return channel;
}

std::shared_ptr<Channel> FakeChannels::find(std::string_view window_label, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = channels_.find({std::string(window_label), id});
  return it == channels_.end() ? nullptr : it->second;
}

FakeWindows::FakeWindows(std::vector<MonitorInfo> monitors) : monitors_(std::move(monitors)) {
  // The main window is open from the start, without an entry in the calls.
  open_.insert("main");
}

bool FakeWindows::exists(std::string_view label) {
  std::lock_guard lock(mutex_);
  return open_.find(label) != open_.end();
}

Status FakeWindows::open(const WindowSpec& spec) {
  std::lock_guard lock(mutex_);
  calls_.push_back("open " + spec.label);
  // Opening a label that is already open is recorded again but changes nothing in the set.
  open_.insert(spec.label);
  return {};
}

void FakeWindows::close(std::string_view label) {
  std::lock_guard lock(mutex_);
  calls_.push_back("close " + std::string(label));
  // Closing an unknown label is recorded and otherwise does nothing. The set finds a string_view
  // directly, and the erase then goes by iterator.
  if (auto it = open_.find(label); it != open_.end()) open_.erase(it);
}

void FakeWindows::unminimize(std::string_view label) {
  std::lock_guard lock(mutex_);
  calls_.push_back("unminimize " + std::string(label));
}

void FakeWindows::focus(std::string_view label) {
  std::lock_guard lock(mutex_);
  calls_.push_back("focus " + std::string(label));
}

std::vector<MonitorInfo> FakeWindows::monitors() {
  std::lock_guard lock(mutex_);
  return monitors_;
}

// Common path of the frame operations. The failure is checked first, so a failing call is neither
// recorded nor changes a flag. The frame is created on first use with both flags false, whether or
// not that window is open.
Windows::Done FakeWindows::frame_call(std::string_view label, const std::string& call,
                                     const std::function<void(Frame&)>& change) {
  std::lock_guard lock(mutex_);
  if (frame_failure_) return tl::unexpected(*frame_failure_);
  calls_.push_back(call + " " + std::string(label));
  change(frames_[std::string(label)]);
  return {};
}

// The member pointer chooses which flag to read. Queries are not added to the calls, and an
// unknown label answers false.
Windows::Flag FakeWindows::frame_flag(std::string_view label, bool Frame::*flag) {
  std::lock_guard lock(mutex_);
  if (frame_failure_) return tl::unexpected(*frame_failure_);
  return frames_[std::string(label)].*flag;
}

Windows::Done FakeWindows::minimize(std::string_view label) {
  return frame_call(label, "minimize", [](Frame&) {});
}

Windows::Done FakeWindows::set_maximized(std::string_view label, bool on) {
  return frame_call(label, on ? "maximize" : "unmaximize", [on](Frame& f) { f.maximized = on; });
}

Windows::Done FakeWindows::set_fullscreen(std::string_view label, bool on) {
  return frame_call(label, on ? "fullscreen" : "windowed", [on](Frame& f) { f.fullscreen = on; });
}

Windows::Done FakeWindows::request_close(std::string_view label) {
  // Only records the request: the window still counts as open until close() is called.
  return frame_call(label, "close-request", [](Frame&) {});
}

Windows::Done FakeWindows::start_dragging(std::string_view label) {
  return frame_call(label, "drag", [](Frame&) {});
}

Windows::Flag FakeWindows::is_maximized(std::string_view label) {
  return frame_flag(label, &Frame::maximized);
}

Windows::Flag FakeWindows::is_fullscreen(std::string_view label) {
  return frame_flag(label, &Frame::fullscreen);
}

void FakeWindows::fail_frames(std::string message) {
  std::lock_guard lock(mutex_);
  // Nothing clears this again, so the failure lasts for the object's life. Opening, closing and
  // focusing don't look at it and keep working.
  frame_failure_ = std::move(message);
}

std::vector<std::string> FakeWindows::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace dubdesk::testing
