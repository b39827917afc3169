#include "shell/channels.hpp"

#include <glib.h>

#include <atomic>

#include "shell/shell.hpp"

namespace dubdesk {

struct ShellChannels::State {
  std::string label;
  std::uint64_t id = 0;
  std::atomic<bool> open{true};
  std::mutex send_mutex;   // keeps numbering and queueing in one order
  std::uint64_t next_seq = 0;
  // Messages not yet handed to the page, from `queued_seq` on. Each call into the page is
  // a run of the page's main thread, which a busy page gives late: all that waits goes in
  // one, so that a message every 10 ms does not become a backlog of calls.
  std::vector<std::string> queued;
  std::uint64_t queued_seq = 0;
};

namespace {

class PageChannel final : public Channel {
 public:
  PageChannel(Shell& shell, std::shared_ptr<MainThread> main_thread,
              std::shared_ptr<ShellChannels::State> state)
      : shell_(shell), main_thread_(std::move(main_thread)), state_(std::move(state)) {}

  bool send(std::span<const std::byte> message) override {
    if (!state_->open) return false;
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(message.data()),
                                     message.size());
    std::string base64(encoded);
    g_free(encoded);
    std::lock_guard lock(state_->send_mutex);
    const bool first = state_->queued.empty();
    if (first) state_->queued_seq = state_->next_seq;
    ++state_->next_seq;
    state_->queued.push_back(std::move(base64));
    // One hand-over is posted for what queues until it runs.
    if (first) {
      main_thread_->post([&shell = shell_, state = state_] {
        std::vector<std::string> batch;
        std::uint64_t seq = 0;
        {
          std::lock_guard taken(state->send_mutex);
          batch.swap(state->queued);
          seq = state->queued_seq;
        }
        if (state->open) shell.push_channel_messages(state->label, state->id, seq, batch);
      });
    }
    return true;
  }

 private:
  Shell& shell_;
  std::shared_ptr<MainThread> main_thread_;
  std::shared_ptr<ShellChannels::State> state_;
};

}  // namespace

std::vector<std::uint64_t> channel_ids_in_args(const Json& args) {
  std::vector<std::uint64_t> ids;
  if (!args.is_object()) return ids;
  for (const auto& [key, value] : args.items()) {
    if (!value.is_object() || value.size() != 1) continue;
    const auto it = value.find("__channel__");
    if (it != value.end() && it->is_number_unsigned()) ids.push_back(it->get<std::uint64_t>());
  }
  return ids;
}

std::shared_ptr<Channel> ShellChannels::find(std::string_view window_label, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto it = open_.find({std::string(window_label), id});
  if (it == open_.end()) return nullptr;
  return std::make_shared<PageChannel>(shell_, main_thread_, it->second);
}

void ShellChannels::open(std::string_view window_label, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto& state = open_[{std::string(window_label), id}];
  if (state) return;  // passed again in a later call: the same channel
  state = std::make_shared<State>();
  state->label = std::string(window_label);
  state->id = id;
}

void ShellChannels::close_window(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  for (auto it = open_.begin(); it != open_.end();) {
    if (it->first.first == window_label) {
      it->second->open = false;
      it = open_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace dubdesk
