#pragma once
// Events to the web application's windows. The shell implements it; domain code and
// tests only see this interface.
#include <string_view>

#include "core/json/json.hpp"

namespace dubdesk {

class Emitter {
 public:
  virtual ~Emitter() = default;
  // To every window. A failure to deliver is dropped.
  virtual void emit_all(std::string_view event, const Json& payload) = 0;
  // To the window with this label only; nothing happens when it does not exist.
  virtual void emit_to(std::string_view window_label, std::string_view event,
                       const Json& payload) = 0;
};

}  // namespace dubdesk
