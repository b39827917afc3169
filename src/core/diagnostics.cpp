#include "core/diagnostics.hpp"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace dubdesk {
namespace {

class ForwardSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  void set_forward(std::function<void(std::string_view)> forward) {
    std::lock_guard lock(mutex_);
    forward_ = std::move(forward);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    if (!forward_) return;
    spdlog::memory_buf_t line;
    formatter_->format(message, line);
    std::string_view text(line.data(), line.size());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    forward_(text);
  }
  void flush_() override {}

 private:
  std::function<void(std::string_view)> forward_;
};

struct Diagnostics {
  Diagnostics() {
    errors->set_pattern("%Y-%m-%d %H:%M:%S.%e %n %l: %v");
    // The session log stamps its lines itself.
    forward->set_pattern("%n %l: %v");
  }

  std::mutex mutex;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
  const std::shared_ptr<spdlog::sinks::stderr_sink_mt> errors =
      std::make_shared<spdlog::sinks::stderr_sink_mt>();
  const std::shared_ptr<ForwardSink> forward = std::make_shared<ForwardSink>();
};

Diagnostics& instance() {
  static Diagnostics diagnostics;
  return diagnostics;
}

}  // namespace

std::shared_ptr<spdlog::logger> diagnostics(std::string_view module) {
  Diagnostics& all = instance();
  std::lock_guard lock(all.mutex);
  auto found = all.loggers.find(module);
  if (found != all.loggers.end()) return found->second;
  auto logger = std::make_shared<spdlog::logger>(
      std::string(module), spdlog::sinks_init_list{all.errors, all.forward});
  all.loggers.emplace(std::string(module), logger);
  return logger;
}

void forward_diagnostics(std::function<void(std::string_view)> forward) {
  instance().forward->set_forward(std::move(forward));
}

}  // namespace dubdesk
