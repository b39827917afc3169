#pragma once
// Ordered binary channels to pages. The page makes a channel and passes it as a command
// argument, written as {"__channel__": ID}; the shell registers it for the calling window
// when the call arrives. Messages carry a sequence number from 0 and reach the page in
// that order; a channel closes when its window closes or loads another document.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/host/channel.hpp"
#include "core/json/json.hpp"
#include "shell/main_thread.hpp"

namespace dubdesk {

class Shell;

// The channel ids among a call's top-level arguments.
std::vector<std::uint64_t> channel_ids_in_args(const Json& args);

class ShellChannels final : public Channels {
 public:
  ShellChannels(Shell& shell, std::shared_ptr<MainThread> main_thread)
      : shell_(shell), main_thread_(std::move(main_thread)) {}

  std::shared_ptr<Channel> find(std::string_view window_label, std::uint64_t id) override;

  // GTK thread: the page of this window passed the channel in a call.
  void open(std::string_view window_label, std::uint64_t id);
  // GTK thread: every channel of the window's document ends.
  void close_window(std::string_view window_label);

  struct State;

 private:
  Shell& shell_;
  std::shared_ptr<MainThread> main_thread_;
  std::mutex mutex_;
  std::map<std::pair<std::string, std::uint64_t>, std::shared_ptr<State>> open_;
};

}  // namespace dubdesk
