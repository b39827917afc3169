#pragma once
// Which device clocks the open input and output run on. While they differ, each stream's
// clock fits a rate of its own against the host clock; on one device clock the two drift
// together, and a rate fitted from jittery readings would only add error.
#include <mutex>
#include <optional>
#include <string>

namespace dubdesk {

class StreamClocks {
 public:
  // The open input's or output's device clock (AudioDevice::clock), none when closed.
  void set_input(std::optional<std::string> clock);
  void set_output(std::optional<std::string> clock);
  // Both are open, both clocks known, and they differ.
  bool separate() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> input_;
  std::optional<std::string> output_;
};

}  // namespace dubdesk
