#pragma once
// Events from native code to the pages. Any thread may emit; delivery happens on the GTK
// thread in the order emitted, to the windows whose document listens to the event.
#include <memory>

#include "core/host/emitter.hpp"
#include "shell/main_thread.hpp"

namespace dubdesk {

class Shell;

class ShellEmitter final : public Emitter {
 public:
  ShellEmitter(Shell& shell, std::shared_ptr<MainThread> main_thread)
      : shell_(shell), main_thread_(std::move(main_thread)) {}

  void emit_all(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view window_label, std::string_view event,
               const Json& payload) override;

 private:
  Shell& shell_;
  std::shared_ptr<MainThread> main_thread_;
};

}  // namespace dubdesk
