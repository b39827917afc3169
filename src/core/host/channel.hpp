#pragma once
// An ordered stream of binary messages to one page (audio blocks). The page creates the
// channel and passes it as a command argument; the shell resolves it to this interface.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace dubdesk {

class Channel {
 public:
  virtual ~Channel() = default;
  // Queues one message; messages arrive in the order sent. False once the page side is
  // gone (the window closed or the page dropped the channel).
  virtual bool send(std::span<const std::byte> message) = 0;
};

class Channels {
 public:
  virtual ~Channels() = default;
  // The channel that the page with this window label created under this id, or null.
  virtual std::shared_ptr<Channel> find(std::string_view window_label, std::uint64_t id) = 0;
};

}  // namespace dubdesk
