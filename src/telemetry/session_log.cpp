#include "telemetry/session_log.hpp"

#include <fmt/format.h>

#include <memory>

#include "core/diagnostics.hpp"
#include "core/utf8_text.hpp"

namespace dubdesk {
namespace {

constexpr std::size_t kMaxLines = 500;
constexpr std::size_t kMaxChars = 500;

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) next_char(text, pos);
  return text.substr(0, pos);
}

}  // namespace

void log_line(const Telemetry& telemetry, std::string_view text) {
  if (!telemetry.core) return;
  auto log = telemetry.core->session_log.try_lock();
  if (!log) return;
  std::int64_t second = telemetry.core->clock() % 86400;
  if (second < 0) second += 86400;
  (*log)->push_back(fmt::format("{:02}:{:02}:{:02} {}", second / 3600, second % 3600 / 60,
                                second % 60, first_chars(trim_white_space(text), kMaxChars)));
  while ((*log)->size() > kMaxLines) (*log)->pop_front();
}

void log_diagnostics_into(const Telemetry& telemetry) {
  if (!telemetry.core) {
    forward_diagnostics(nullptr);
    return;
  }
  forward_diagnostics([core = std::weak_ptr<TelemetryCore>(telemetry.core)](std::string_view line) {
    if (auto live = core.lock()) log_line(Telemetry{std::move(live)}, line);
  });
}

}  // namespace dubdesk
