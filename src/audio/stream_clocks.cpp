/*
 * Keeps two optional clock names under one mutex, so a comparison never meets a half-written name;
 * a closed or unknown side counts as not separate.
 */
#include "audio/stream_clocks.hpp"

namespace dubdesk {

void StreamClocks::set_input(std::optional<std::string> clock) {
  std::lock_guard lock(mutex_);
  input_ = std::move(clock);
}

void StreamClocks::set_output(std::optional<std::string> clock) {
  std::lock_guard lock(mutex_);
  output_ = std::move(clock);
}

bool StreamClocks::separate() const {
  std::lock_guard lock(mutex_);
  return input_ && output_ && *input_ != *output_;
}

}  // namespace dubdesk
