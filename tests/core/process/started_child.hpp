#pragma once
// A child the test needs running: a failed start ends the test with the reason.
#include <stdexcept>

#include "core/process/child_process.hpp"

namespace dubdesk {

inline Child started(const ChildCommand& command) {
  auto child = Child::start(command);
  if (!child) throw std::runtime_error("start failed: " + child.error().message());
  return std::move(*child);
}

}  // namespace dubdesk
